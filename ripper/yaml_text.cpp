#include "ripper/yaml_text.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at text[at] and its code point; 0 when it is not one.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, std::uint32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
  if (lead >= 0xf5 || lead < 0xc2 || at + length > text.size()) return 0;
  code = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3f);
  }
  // The smallest code point for each length, indexed by length, so that an overlong form such as
  // e0 80 80 is turned down.
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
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
        // Only this byte is escaped; decoding starts afresh at the next, which may begin a
        // well-formed sequence.
        std::snprintf(escape, sizeof escape, "\\x%02x", c);
        out += escape;
        ++i;
      } else if (!Printable(code) || code == 0x85 || code == 0x2028 || code == 0x2029) {
        // Four digits are enough, since Printable accepts all code points from U+10000 up. U+0085,
        // U+2028 and U+2029 are escaped though printable, as YAML 1.1 counts them as line breaks.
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

namespace {

// The value of `digits` hex digits at text[at], or nullopt.
std::optional<std::uint32_t> HexDigits(std::string_view text, std::size_t at, std::size_t digits) {
  if (at + digits > text.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    // Three bytes are the longest form needed, as four hex digits stop at U+FFFF: U+2028 becomes
    // e2 80 a8.
    out += static_cast<char>(0xe0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

}  // namespace

std::optional<std::string> YamlUnquoted(std::string_view quoted) {
  // The size check keeps a lone quote from serving as both ends.
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  const std::string_view text = quoted.substr(1, quoted.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') return std::nullopt;
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // After a trailing backslash the NUL matches no escape, and the result is nullopt.
    const char kind = i + 1 < text.size() ? text[i + 1] : '\0';
    if (kind == '"' || kind == '\\') {
      out += kind;
      ++i;
    } else if (const std::optional<std::uint32_t> code = HexDigits(text, i + 2, kind == 'x' ? 2 : 4);
               code && (kind == 'x' || kind == 'u')) {
      if (kind == 'x') out += static_cast<char>(*code);
      else AppendUtf8(out, *code);
      i += kind == 'x' ? 3 : 5;
    } else {
      return std::nullopt;
    }
  }
  return out;
}
