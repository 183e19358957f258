/*
 * Splits and searches text held in strings, by plain scans that keep no state.
 */
#include "tests/support/text_lines.h"

namespace sondrift_tests {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    // Without a further newline, the count runs past the end and substr cuts it to what is left.
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

std::string LastLine(const std::string& text) {
  // Trailing newlines are skipped first: "a\nb\n\n" gives "b".
  const std::size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return {};
  const std::size_t newline = text.rfind('\n', end);
  const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
  return text.substr(start, end + 1 - start);
}

std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  // An empty piece would never move the search on.
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

}  // namespace sondrift_tests
