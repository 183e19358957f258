/*
 * Reads the log by plain text search, without a YAML parser. Keys and list markers are searched
 * for with the line end before them and their exact indent, so a track's fields are not mistaken
 * for the disc's. Callers first cut the log into the disc section or its entries, then look up
 * keys within one piece; values stay raw text until QuotedHex or ListedNumber makes numbers of
 * them.
 */
#include "ripper/rip_log_fields.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The items of the list that starts after `from` in `text`, each from its `marker` line (which
// begins after a line end) up to the next, the last up to `end`.
std::vector<std::string> Items(const std::string& text, std::size_t from, std::size_t end, const std::string& marker) {
  std::vector<std::string> items;
  std::size_t at = text.find(marker, from);
  while (at != std::string::npos && at < end) {
    const std::size_t next = std::min(text.find(marker, at + 1), end);
    // The newline that opens the next marker also closes this item: at + 1 skips the item's own,
    // and the count takes in the closing one.
    items.push_back(text.substr(at + 1, next - at));
    at = next == end ? std::string::npos : next;
  }
  return items;
}

}  // namespace

std::optional<std::string> LogLineValue(const std::string& text, const std::string& prefix, const std::string& key) {
  const std::size_t at = text.find("\n" + prefix + key + ": ");
  if (at == std::string::npos) return std::nullopt;
  // Skips the newline, the prefix, the key and the colon with its space: 1 + 2 + 8 + 2 = 13
  // characters for lead-out at an indent of two.
  const std::size_t from = at + 1 + prefix.size() + key.size() + 2;
  return text.substr(from, text.find('\n', from) - from);
}

std::string EntryValue(const std::string& entry, const std::string& key) {
  return LogLineValue("\n" + entry, "    ", key).value_or("");
}

std::string DiscTrackValue(const std::string& track, const std::string& key) {
  return LogLineValue("\n" + track, "      ", key).value_or("");
}

std::optional<std::string> LogDiscSection(const std::string& log) {
  const std::size_t from = log.find("\ndisc:\n");
  const std::size_t to = from == std::string::npos ? from : log.find("\ntracks:\n", from);
  if (to == std::string::npos) return std::nullopt;
  return log.substr(from, to - from);
}

std::vector<std::string> LogTrackEntries(const std::string& log) {
  const std::size_t list = log.find("\ntracks:\n");
  if (list == std::string::npos) return {};
  std::size_t end = log.size();
  // A section the log lacks gives npos, which min passes over; the nearest one present ends the
  // list.
  for (const char* after : {"\nimage:\n", "\nCTDB:\n", "\nsuspicious positions:", "\nverdict: "})
    end = std::min(end, log.find(after, list));
  return Items(log, list, end, "\n  - number: ");
}

std::vector<std::string> DiscTrackEntries(const std::string& disc) {
  const std::size_t list = disc.find("\n  tracks:\n");
  if (list == std::string::npos) return {};
  return Items(disc, list, disc.size(), "\n    - number: ");
}

int ListedNumber(const std::string& item) {
  const std::size_t colon = item.find("number: ");
  // The number must stand on the first line, so a later field cannot supply it.
  if (colon == std::string::npos || item.find('\n') < colon) return -1;
  const char* digits = item.c_str() + colon + 8;
  char* end = nullptr;
  const long number = std::strtol(digits, &end, 10);
  return end == digits || number < 0 || number > 99 ? -1 : static_cast<int>(number);
}

std::optional<std::uint32_t> QuotedHex(const std::string& quoted) {
  if (quoted.size() != 10 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  // The first character that is no hex digit must be the closing quote at index 9; strtoul alone
  // would accept a leading space or stop early at a g.
  if (quoted.find_first_not_of("0123456789abcdefABCDEF", 1) != 9) return std::nullopt;
  return static_cast<std::uint32_t>(std::strtoul(quoted.c_str() + 1, nullptr, 16));
}

std::optional<console::AccurateRipSums> EntrySums(const std::string& entry) {
  const std::optional<std::uint32_t> v1 = QuotedHex(EntryValue(entry, "AccurateRip v1"));
  const std::optional<std::uint32_t> v2 = QuotedHex(EntryValue(entry, "AccurateRip v2"));
  if (!v1 || !v2) return std::nullopt;
  return console::AccurateRipSums{*v1, *v2};
}
