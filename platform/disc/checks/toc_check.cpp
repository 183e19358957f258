/*
 * Walks a TOC's text line by line, refuses it at the first statement that breaks a rule, and
 * otherwise returns the one data file name it found. CheckTocText cuts each line's comment, splits
 * the rest into words and hands both to CheckLine, which passes data file statements and times on
 * to their own checks. A TocState carries what earlier lines said. Its per-track fields are reset
 * at each TRACK, so a track without a data file is noticed at the next TRACK or at the end of the
 * text.
 */
#include "platform/disc/checks/toc_check.h"

#include <cctype>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace disc {
namespace {

// libcdio reads lines of at most 511 characters and takes the rest of a longer one for a line of
// its own.
constexpr std::size_t kMaxLine = 500;
constexpr int kMaxTracks = 99;
constexpr int kMaxMinutes = 99;

// The words of a line as libcdio's reader splits it, after cutting its "//" comment.
std::vector<std::string> Words(const std::string& code) {
  std::vector<std::string> words;
  std::size_t at = 0;
  // '\r' counts as blank because std::getline removes just the '\n', which leaves a '\r' on lines
  // with Windows endings.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (at < code.size()) {
    while (at < code.size() && blank(code[at])) ++at;
    const std::size_t begin = at;
    while (at < code.size() && !blank(code[at])) ++at;
    // Blanks at the end of a line leave nothing to add, so no word is ever empty;
    // CheckDataStatement relies on that when it looks at a word's first character.
    if (at > begin) words.push_back(code.substr(begin, at - begin));
  }
  return words;
}

// Tests the half-open range [from, to). An empty range, or one past the end of the string, is not
// a number.
bool Digits(const std::string& s, std::size_t from, std::size_t to) {
  if (from >= to || to > s.size()) return false;
  for (std::size_t k = from; k < to; ++k)
    if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
  return true;
}

// "0", or MM:SS:FF as libcdio reads it, within a disc's reach.
bool IsTime(const std::string& t) {
  if (t == "0") return true;
  const std::size_t c1 = t.find(':');
  const std::size_t c2 = c1 == std::string::npos ? c1 : t.find(':', c1 + 1);
  // Each field must have one or two characters, which also keeps std::stoi below from overflowing.
  // "0::00" fails on its empty middle field, and a third colon falls into the last field and fails
  // there or in Digits.
  if (c2 == std::string::npos || c1 == 0 || c1 > 2 || c2 - c1 - 1 < 1 || c2 - c1 - 1 > 2 ||
      t.size() - c2 - 1 < 1 || t.size() - c2 - 1 > 2)
    return false;
  if (!Digits(t, 0, c1) || !Digits(t, c1 + 1, c2) || !Digits(t, c2 + 1, t.size())) return false;
  return std::stoi(t.substr(0, c1)) <= kMaxMinutes && std::stoi(t.substr(c1 + 1, c2 - c1 - 1)) < 60 &&
         std::stoi(t.substr(c2 + 1)) < 75;
}

const std::set<std::string> kTrackWords = {"NO",   "COPY",      "PRE_EMPHASIS", "TWO_CHANNEL_AUDIO",
                                           "FOUR_CHANNEL_AUDIO", "ISRC", "SILENCE", "ZERO",
                                           "FILE", "AUDIOFILE", "DATAFILE",     "START", "PREGAP", "INDEX"};
// Modes whose sector size libcdio sets (to 2352).
const std::set<std::string> kModes = {"AUDIO", "MODE1", "MODE1_RAW", "MODE2_FORM_MIX", "MODE2_RAW"};

// `tracks` counts the current track too, so 0 means no TRACK has been seen. `catalog` and
// `dataFile` hold for the whole text and are not reset.
struct TocState {
  int tracks = 0;
  int dataStatements = 0;  // of the current track
  bool isrc = false;       // of the current track
  bool catalog = false;
  std::string dataFile;
};

// The times a statement carries after its keyword (a data file statement: after its name).
platform::Status CheckTimes(const std::vector<std::string>& times, std::size_t most) {
  // This is an upper limit only: an empty list passes, so a statement that needs a time must test
  // for it first.
  if (times.size() > most) return platform::Failure{"more words than it takes"};
  for (const std::string& t : times)
    if (!IsTime(t)) return platform::Failure{"\"" + t + "\" is not a time 0 or MM:SS:FF"};
  return platform::Status::Ok();
}

// Works on the line's text and not its words, because a quoted name may contain blanks.
platform::Status CheckDataStatement(const std::string& keyword, const std::string& code, TocState& state) {
  const std::size_t open = code.find('"');
  const std::size_t close = open == std::string::npos ? open : code.find('"', open + 1);
  if (close == std::string::npos) return platform::Failure{keyword + " without a quoted data file name"};
  const std::string name = code.substr(open + 1, close - open - 1);
  if (++state.dataStatements > 1) return platform::Failure{"track " + std::to_string(state.tracks) + " names a second data file"};
  // Names are compared as written, so two spellings of the same path count as different files.
  if (!state.dataFile.empty() && name != state.dataFile)
    return platform::Failure{"names a second data file \"" + name + "\"; only TOCs with one data file are supported"};
  state.dataFile = name;
  std::vector<std::string> times = Words(code.substr(close + 1));
  // DATAFILE "name" [#offset] [start]; FILE and AUDIOFILE "name" start [length].
  if (keyword == "DATAFILE" && !times.empty() && times[0][0] == '#') {
    // At most 9 digits after the '#', so the offset stays below 2^31.
    if (!Digits(times[0], 1, times[0].size()) || times[0].size() > 10)
      return platform::Failure{"\"" + times[0] + "\" is not a byte offset"};
    // With the offset gone, just times are left for CheckTimes.
    times.erase(times.begin());
  }
  return CheckTimes(times, keyword == "DATAFILE" ? 1 : 2);
}

platform::Status CheckLine(const std::vector<std::string>& words, const std::string& code, TocState& state) {
  const std::string& keyword = words[0];
  if (keyword == "TRACK") {
    // Looks at the track that ends here, so it must come before the count moves on and before the
    // reset below.
    if (state.tracks > 0 && state.dataStatements == 0)
      return platform::Failure{"track " + std::to_string(state.tracks) + " has no data file"};
    if (++state.tracks > kMaxTracks) return platform::Failure{"a track beyond the 99 a disc can hold"};
    // Words after the mode are not examined, so "TRACK AUDIO RW" passes.
    if (words.size() < 2 || !kModes.count(words[1]))
      return platform::Failure{"TRACK " +
             (words.size() < 2 ? std::string("without a mode") : words[1] + " is not a supported track mode")};
    state.dataStatements = 0;
    state.isrc = false;
    return platform::Status::Ok();
  }
  if (keyword == "CATALOG") {
    if (state.catalog) return platform::Failure{"a second CATALOG"};
    state.catalog = true;
    return platform::Status::Ok();
  }
  if (!kTrackWords.count(keyword)) return platform::Status::Ok();  // libcdio checks the global statements itself
  if (state.tracks == 0) return platform::Failure{keyword + " before the first TRACK"};
  // std::exchange sets the flag and returns its old value: false for a track's first ISRC, true
  // for the second.
  if (keyword == "ISRC" && std::exchange(state.isrc, true))
    return platform::Failure{"a second ISRC in track " + std::to_string(state.tracks)};
  if (keyword == "FILE" || keyword == "AUDIOFILE" || keyword == "DATAFILE")
    return CheckDataStatement(keyword, code, state);
  if (keyword == "START" || keyword == "PREGAP" || keyword == "INDEX" || keyword == "SILENCE") {
    if (words.size() < 2) return platform::Failure{keyword + " without a time"};
    return CheckTimes({words.begin() + 1, words.end()}, 1);
  }
  return platform::Status::Ok();
}

}  // namespace

platform::Result<std::string> CheckTocText(const std::string& text) {
  TocState state;
  std::istringstream in(text);
  int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    const std::string where = "line " + std::to_string(lineNo);
    // Measured before the comment is cut, since the reader's limit applies to the whole line.
    if (line.size() > kMaxLine) return platform::Failure{where + " is longer than " + std::to_string(kMaxLine) + " characters"};
    // The cut takes no account of quotes: a data file name with "//" in it loses its closing quote
    // and is refused.
    const std::string code = line.substr(0, line.find("//"));
    const std::vector<std::string> words = Words(code);
    if (words.empty()) continue;
    if (const platform::Status wrong = CheckLine(words, code, state); !wrong.ok())
      return platform::Failure{where + ": " + wrong.error()};
  }
  // Tested before the data file, or a text without tracks would be reported as "track 0".
  if (state.tracks == 0) return platform::Failure{"not a TOC: it holds no TRACK"};
  // The last track has no TRACK after it to trigger the test in CheckLine.
  if (state.dataStatements == 0) return platform::Failure{"track " + std::to_string(state.tracks) + " has no data file"};
  return state.dataFile;
}

}  // namespace disc
