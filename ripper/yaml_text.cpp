/*
 * Copies text into a double-quoted scalar one character at a time, escaping what cannot stand as
 * it is. ASCII is handled byte by byte; from 0x80 up, DecodeUtf8 decides whether a whole sequence
 * is taken or a single byte escaped, after which decoding starts afresh at the next byte.
 */
#include "ripper/yaml_text.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at text[at] and its code point; 0 when it is not one.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, std::uint32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
  // Leads below 0xc2 are stray continuation bytes or could only start an overlong form; those from
  // 0xf5 up would exceed 0x10ffff.
  if (lead >= 0xf5 || lead < 0xc2 || at + length > text.size()) return 0;
  code = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3f);
  }
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  // Overlong forms are refused: e0 80 80 has length 3 but decodes to 0, below 0x800.
  if (code < least[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return 0;
  return length;
}

// Whether YAML allows the code point in a file as it is (its printable set).
bool Printable(std::uint32_t c) {
  return (c >= 0x20 && c <= 0x7e) || c == 0x85 || (c >= 0xa0 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd && c != 0xfeff) ||
         (c >= 0x10000 && c <= 0x10ffff);
}

}  // namespace

std::string YamlQuoted(std::string_view text) {
  std::string out = "\"";
  char escape[16];
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x80) {
      if (Printable(c)) {
        out += static_cast<char>(c);
      } else {
        std::snprintf(escape, sizeof escape, "\\x%02x", c);
        out += escape;
      }
      ++i;
    } else {
      std::uint32_t code = 0;
      const std::size_t length = DecodeUtf8(text, i, code);
      if (length == 0) {
        std::snprintf(escape, sizeof escape, "\\x%02x", c);
        out += escape;
        ++i;
      } else if (!Printable(code) || code == 0x85 || code == 0x2028 || code == 0x2029) {
        std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
        out += escape;
        i += length;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
    }
  }
  return out + "\"";
}
