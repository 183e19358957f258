#include "platform/disc/checks/image_sheet.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/disc/checks/file_kind.h"

namespace disc {
namespace {

namespace fs = std::filesystem;

// A sheet is a few kilobytes of text; anything far larger is not one.
constexpr std::uintmax_t kMaxSheetBytes = 1 << 20;
// libcdio's CUE reader reads lines of at most 4095 characters and takes the rest of a longer
// line for a line of its own; such sheets are refused, so that both read the same lines.
constexpr std::size_t kMaxCueLine = 4095;
constexpr int kMaxTracks = 99;

platform::Result<std::string> ReadSheet(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    return platform::Failure{"cannot read it: " + ec.message()};
  }
  if (size > kMaxSheetBytes) {
    return platform::Failure{"not a disc image sheet: " + std::to_string(size) + " bytes is far too large"};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return platform::Failure{std::string("cannot read it: ") + std::strerror(errno)};
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  if (s.find('\0') != std::string::npos) {
    return platform::Failure{"not a disc image sheet: it holds binary data, not text"};
  }
  return s;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool SameFileNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool IsRegularFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The folder a sheet's relative names are resolved against, absolute and normalised.
fs::path SheetFolder(const std::string& sheetPath) {
  std::error_code ec;
  fs::path abs = fs::absolute(sheetPath, ec);
  if (ec) abs = sheetPath;
  return abs.lexically_normal().parent_path();
}

fs::path Resolve(const fs::path& folder, const std::string& name) {
  const fs::path p(name);
  return (p.is_absolute() ? p : folder / p).lexically_normal();
}

// A file of this name in its folder, in any letter case (sheets written on DOS or Windows).
std::optional<fs::path> FindIgnoringCase(const fs::path& wanted) {
  std::error_code ec;
  fs::directory_iterator it(wanted.parent_path(), ec), end;
  if (ec) return std::nullopt;
  for (; it != end; it.increment(ec)) {
    if (ec) return std::nullopt;
    if (SameFileNameIgnoringCase(it->path().filename().string(), wanted.filename().string()) &&
        IsRegularFile(it->path()))
      return it->path();
  }
  return std::nullopt;
}

// The quoted or bare word starting at `at` (after blanks); `at` moves past it.
std::optional<std::string> Word(const std::string& line, std::size_t& at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
  if (at >= line.size()) return std::nullopt;
  if (line[at] == '"') {
    const std::size_t close = line.find('"', at + 1);
    if (close == std::string::npos) return std::nullopt;
    std::string word = line.substr(at + 1, close - at - 1);
    at = close + 1;
    return word;
  }
  const std::size_t begin = at;
  while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') ++at;
  return line.substr(begin, at - begin);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The number at the start of a TRACK line's number word, read as libcdio reads it (a sign, then
// decimal digits; "01y" is 1); nullopt when it holds none.
std::optional<long> TrackNumber(const std::string& word) {
  std::size_t at = 0;
  const bool negative = at < word.size() && word[at] == '-';
  if (at < word.size() && (word[at] == '-' || word[at] == '+')) ++at;
  if (at >= word.size() || !std::isdigit(static_cast<unsigned char>(word[at]))) return std::nullopt;
  long n = 0;
  for (; at < word.size() && std::isdigit(static_cast<unsigned char>(word[at])); ++at)
    n = std::min(n * 10 + (word[at] - '0'), 1000000L);
  return negative ? -n : n;
}

// A word of a sheet line as libcdio's CUE reader splits lines: runs of characters other than
// blank, tab, carriage return and line feed (quotes are not special). `at` moves past it.
struct Token {
  std::size_t begin, end;
};
std::optional<Token> NextToken(const std::string& line, std::size_t& at) {
  auto isDelimiter = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (at < line.size() && isDelimiter(line[at])) ++at;
  if (at >= line.size()) return std::nullopt;
  const std::size_t begin = at;
  while (at < line.size() && !isDelimiter(line[at])) ++at;
  return Token{begin, at};
}

// Whether a sheet line's first word, as libcdio's CUE reader splits it, is TRACK.
bool IsTrackLine(const std::string& line) {
  std::size_t at = 0;
  const std::optional<Token> keyword = NextToken(line, at);
  return keyword && line.compare(keyword->begin, keyword->end - keyword->begin, "TRACK") == 0;
}

}  // namespace

platform::Result<std::string> FindCueDataFile(const std::string& cuePath) {
  const platform::Result<std::string> text = ReadSheet(cuePath);
  if (!text.ok()) return text.failure();
  const fs::path folder = SheetFolder(cuePath);

  std::optional<fs::path> found;
  std::string named;
  int namedLine = 0;
  int tracks = 0;
  const std::vector<std::string> lines = Lines(*text);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    if (lines[n].size() > kMaxCueLine) {
      return platform::Failure{"not a cue sheet: line " + std::to_string(n + 1) + " is longer than " +
               std::to_string(kMaxCueLine) + " characters"};
    }
    // libcdio checks each track's number but not how many tracks there are, and writes past its
    // table of 99 after the 99th.
    if (IsTrackLine(lines[n]) && ++tracks > kMaxTracks) {
      return platform::Failure{"line " + std::to_string(n + 1) + " starts a track beyond the 99 a disc can hold"};
    }
    std::size_t at = 0;
    const std::optional<std::string> keyword = Word(lines[n], at);
    if (!keyword || *keyword != "FILE") continue;
    const std::string lineNo = std::to_string(n + 1);
    const std::optional<std::string> name = Word(lines[n], at);
    if (!name || name->empty()) {
      return platform::Failure{"line " + lineNo + ": FILE without a data file name"};
    }
    const std::optional<std::string> type = Word(lines[n], at);
    if (type && Upper(*type) != "BINARY") {
      return platform::Failure{"line " + lineNo + ": data file type " + *type + " is not supported (raw BINARY only)"};
    }
    if (namedLine != 0) {
      if (*name == named) continue;
      return platform::Failure{"line " + lineNo + " names a second data file \"" + *name +
                     "\"; only sheets with one data file are supported"};
    }
    named = *name;
    namedLine = static_cast<int>(n + 1);
  }
  if (namedLine == 0) {
    return platform::Failure{"not a cue sheet: it names no data file (no FILE line)"};
  }

  const fs::path wanted = Resolve(folder, named);
  if (IsRegularFile(wanted)) {
    found = wanted;
  } else if (std::optional<fs::path> other = FindIgnoringCase(wanted)) {
    found = *other;
  } else {
    fs::path own = (folder / fs::path(cuePath).filename()).replace_extension(".bin");
    if (IsRegularFile(own)) found = own;
    else if (std::optional<fs::path> ownOther = FindIgnoringCase(own)) found = *ownOther;
  }
  if (!found)
    return platform::Failure{"line " + std::to_string(namedLine) + " names the data file \"" + named + "\", which " +
                   NotARegularFile(wanted.string()) + " (looked for " + wanted.string() + ")"};
  return found->string();
}

std::string CueTracksFromOne(const std::string& text, int& offset) {
  offset = 0;
  struct TrackWord {
    std::size_t line, begin, end;  // where the number word lies in its line
    long number;
  };
  std::vector<TrackWord> found;
  const std::vector<std::string> lines = Lines(text);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    if (!IsTrackLine(lines[n])) continue;
    std::size_t at = 0;
    NextToken(lines[n], at);
    const std::optional<Token> word = NextToken(lines[n], at);
    const std::optional<long> number =
        word ? TrackNumber(lines[n].substr(word->begin, word->end - word->begin)) : std::nullopt;
    // A number libcdio does not take as a track number: it refuses the sheet itself.
    if (!number || *number < 1 || *number > 99) return text;
    found.push_back({n, word->begin, word->end, *number});
  }
  if (found.empty() || found.front().number == 1) return text;

  offset = static_cast<int>(found.front().number - 1);
  std::vector<std::string> out = lines;
  // libcdio numbers a sheet's tracks one after the other from the first, whatever the later
  // lines say; so do the new numbers.
  for (std::size_t k = 0; k < found.size(); ++k) {
    const TrackWord& t = found[k];
    const std::string renumbered = std::to_string(k + 1);
    out[t.line] = lines[t.line].substr(0, t.begin) + (renumbered.size() < 2 ? "0" : "") + renumbered +
                  lines[t.line].substr(t.end);
  }
  std::string joined;
  for (const std::string& line : out) joined += line + "\n";
  return joined;
}

}  // namespace disc
