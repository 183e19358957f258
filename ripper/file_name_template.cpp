#include "ripper/file_name_template.h"

namespace {

std::string TwoDigits(int number) { return std::string(number < 10 ? "0" : "") + std::to_string(number); }

// The field `code` stands for, or none for a code that is no field.
std::optional<std::string> Field(char code, const TrackNaming& naming) {
  switch (code) {
    case 'n': return TwoDigits(naming.number);
    case 't': return naming.title;
    case 'p': return naming.performer;
    case 'a': return naming.albumTitle;
    case 'A': return naming.albumPerformer;
    case '%': return std::string("%");
    default: return std::nullopt;
  }
}

// `name` with what a file name cannot hold replaced.
std::string Sanitized(std::string name) {
  for (char& c : name)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  for (char& c : name) {
    if (c != '.') break;
    c = '_';
  }
  return name;
}

// `name` cut to at most `bytes`, not inside a UTF-8 sequence.
std::string Cut(std::string name, std::size_t bytes) {
  if (name.size() <= bytes) return name;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  name.resize(end);
  return name;
}

}  // namespace

std::optional<std::string> NameTemplateError(const std::string& pattern) {
  bool number = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (i + 1 == pattern.size()) return "a '%' ends the template (%% is a percent sign)";
    const char code = pattern[++i];
    if (!Field(code, TrackNaming{})) return std::string("%") + code + " is no field (%n %t %p %a %A %%)";
    number = number || code == 'n';
  }
  // Titles repeat and may be missing: only the number tells every track's file apart.
  if (!number) return "the template has no %n, which tells the tracks' files apart";
  return std::nullopt;
}

std::string TrackFileStem(const std::string& pattern, const TrackNaming& naming) {
  std::string name;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (const std::optional<std::string> field = Field(pattern[i + 1], naming)) {
        name += pattern[i + 1] == 'n' ? *field : Cut(*field, kLongestField);
        ++i;
        continue;
      }
    }
    name += pattern[i];
  }
  return Cut(Sanitized(std::move(name)), kLongestStem);
}
