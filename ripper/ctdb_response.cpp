/*
 * Scans the answer for entry tags, turns each into a CtdbEntry and adds up how many rips agree
 * with a given one. ParseCtdbResponse finds the tags, ParseAttributes splits a tag's text into
 * names and values, and ParseEntry checks and converts those it needs; the first failure in this
 * chain ends the parse and is returned as it is. JudgeByCtdb works on the parsed result alone.
 */
#include "ripper/ctdb_response.h"

#include <map>
#include <string>

namespace {

using Attributes = std::map<std::string, std::string, std::less<>>;
using platform::Failure;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The attributes of a tag's text (what lies between its name and its closing '>' or '/>'), or a
// reason.
platform::Result<Attributes> ParseAttributes(std::string_view text) {
  Attributes attributes;
  std::size_t at = 0;
  while (true) {
    while (at < text.size() && IsSpace(text[at])) ++at;
    // Reaching the end is a success only here, between attributes; a text of nothing but spaces
    // gives an empty map.
    if (at == text.size()) return attributes;
    const std::size_t nameStart = at;
    while (at < text.size() && text[at] != '=' && !IsSpace(text[at])) ++at;
    const std::string name(text.substr(nameStart, at - nameStart));
    // The length is tested before text[at] and text[at + 1] are read, so a name that runs to the
    // end of the text fails without reading past it. A space before the '=' stops the name early
    // and fails too.
    if (name.empty() || at + 1 >= text.size() || text[at] != '=' || (text[at + 1] != '"' && text[at + 1] != '\''))
      return Failure{"an entry's attribute is malformed"};
    const char quote = text[at + 1];
    // Only the quote that opened the value closes it, so the other kind may stand inside.
    const std::size_t close = text.find(quote, at + 2);
    if (close == std::string_view::npos) return Failure{"an entry's attribute is not closed"};
    // emplace leaves an existing name alone and reports false, which is how a repeated attribute
    // is caught.
    if (!attributes.emplace(name, std::string(text.substr(at + 2, close - at - 2))).second)
      return Failure{"an entry repeats the attribute " + name};
    at = close + 1;
  }
}

// A hex word of one to eight digits.
bool ParseHex(std::string_view text, std::uint32_t& value) {
  // Eight digits are exactly 32 bits, so the shifts below lose nothing: "1f" goes from 1 to 1 * 16
  // + 15 = 31.
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return true;
}

// A count of at most nine decimal digits.
bool ParseCount(std::string_view text, std::uint32_t& value) {
  // The largest value, 999999999, fits 32 bits, so the sum below cannot overflow.
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return true;
}

// The crc32 and confidence attributes are required, trackcrcs is optional, and other names are
// ignored.
platform::Result<CtdbEntry> ParseEntry(const Attributes& attributes) {
  CtdbEntry entry;
  const auto crc = attributes.find("crc32");
  const auto confidence = attributes.find("confidence");
  if (crc == attributes.end() || !ParseHex(crc->second, entry.crc)) return Failure{"an entry has no valid crc32"};
  if (confidence == attributes.end() || !ParseCount(confidence->second, entry.confidence))
    return Failure{"an entry has no valid confidence"};
  if (const auto tracks = attributes.find("trackcrcs"); tracks != attributes.end()) {
    std::string_view rest = tracks->second;
    // Takes one word per pass, up to the next space. Two spaces in a row leave an empty word,
    // which ParseHex refuses; an empty attribute gives no CRCs and no failure.
    while (!rest.empty()) {
      const std::size_t space = rest.find(' ');
      std::uint32_t value = 0;
      if (!ParseHex(rest.substr(0, space), value)) return Failure{"an entry's trackcrcs are malformed"};
      entry.trackCrcs.push_back(value);
      rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    }
  }
  return entry;
}

// Whether the tag at `at` (just past its '<') is named `name`.
bool TagNamed(std::string_view xml, std::size_t at, std::string_view name) {
  // The character after the name is checked as well, so a longer name that merely begins with this
  // one does not match. A closing tag does not match either, as its '/' comes first.
  if (xml.substr(at, name.size()) != name) return false;
  const std::size_t after = at + name.size();
  return after < xml.size() && (IsSpace(xml[after]) || xml[after] == '>' || xml[after] == '/');
}

}  // namespace

platform::Result<CtdbResponse> ParseCtdbResponse(std::string_view xml) {
  CtdbResponse response;
  bool root = false;
  // Looks at every '<' in turn and passes over the tags it does not know, without checking that
  // they are well formed.
  for (std::size_t open = xml.find('<'); open != std::string_view::npos; open = xml.find('<', open + 1)) {
    if (TagNamed(xml, open + 1, "ctdb")) root = true;
    if (!TagNamed(xml, open + 1, "entry")) continue;
    if (!root) return Failure{"an entry lies outside a <ctdb> element"};
    const std::size_t close = xml.find('>', open);
    if (close == std::string_view::npos) return Failure{"an entry is not closed"};
    std::size_t end = close;
    // Leaves the '/' of a self-closing tag out of the attribute text, where it would be read as
    // the start of a name.
    if (xml[end - 1] == '/') --end;
    const std::size_t nameEnd = open + 1 + std::string_view("entry").size();
    auto attributes = ParseAttributes(xml.substr(nameEnd, end - nameEnd));
    if (!attributes.ok()) return attributes.failure();
    auto entry = ParseEntry(*attributes);
    if (!entry.ok()) return entry.failure();
    response.entries.push_back(std::move(*entry));
  }
  if (!root) return Failure{"the answer holds no <ctdb> element"};
  return response;
}

CtdbVerdict JudgeByCtdb(const CtdbResponse& response, std::optional<std::uint32_t> discCrc,
                        const std::vector<std::optional<std::uint32_t>>& trackCrcs) {
  CtdbVerdict verdict;
  // One place per track of the rip, so a track that no entry confirms keeps 0.
  verdict.trackConfidence.assign(trackCrcs.size(), 0);
  for (const CtdbEntry& entry : response.entries) {
    // Comes before the track count is compared, so an entry without track CRCs still counts for
    // the disc. Entries that agree add up: confidences 12 and 3 give 15.
    if (discCrc && entry.crc == *discCrc) verdict.discConfidence += entry.confidence;
    // An entry whose track count differs is of another table of contents.
    if (entry.trackCrcs.size() != trackCrcs.size()) continue;
    for (std::size_t i = 0; i < trackCrcs.size(); ++i)
      if (trackCrcs[i] && entry.trackCrcs[i] == *trackCrcs[i]) verdict.trackConfidence[i] += entry.confidence;
  }
  return verdict;
}
