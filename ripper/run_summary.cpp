/*
 * Finds the summary of a run in its error output and takes it apart with regular expressions.
 * LastRunSummary cuts the output into lines and offers each to ParseRunSummary, which knows a form
 * with audio and one without; the last line that fits wins. In both forms the failing sector is
 * worked out from the ending's text. The partial file and the peak stay unset, as these lines do
 * not carry them.
 */
#include "ripper/run_summary.h"

#include <regex>

namespace {

// Callers pass only groups that matched eight hex digits, so stoul neither throws nor overflows 32
// bits.
std::uint32_t Hex(const std::ssub_match& m) { return static_cast<std::uint32_t>(std::stoul(m.str(), nullptr, 16)); }

// The sector a fault names: "(sector N)" when the drive said which, else where the run stopped.
std::optional<std::int64_t> FailingSector(const std::string& ending) {
  static const std::regex named(R"re(\(sector (\d{1,9})\)$)re");
  static const std::regex stopped(R"re(^stopped at sector (-?\d{1,9}): )re");
  std::smatch m;
  // Only a stopped run has a failing sector. "stopped at sector 8823: Read fault. (sector 9000)"
  // gives 9000; without the part in brackets it gives 8823.
  if (!std::regex_search(ending, m, stopped)) return std::nullopt;
  std::smatch n;
  if (std::regex_search(ending, n, named)) return std::stoll(n[1].str());
  return std::stoll(m[1].str());
}

}  // namespace

std::optional<RunSummary> ParseRunSummary(std::string_view line) {
  static const std::regex withAudio(
      R"re(^sondrift: (.+): (\d{1,10}) sectors \(\d+:\d\d\.\d\d\) of audio, CRC-32 ([0-9a-f]{8}))re"
      R"re((?:; read CRC-32 ([0-9a-f]{8})(?:, AccurateRip v1 ([0-9a-f]{8}) v2 ([0-9a-f]{8}))?)?; (.+)$)re");
  static const std::regex withoutAudio(
      R"re(^sondrift: (.+): (?:nothing extracted|no audio read, the file is left as it was); (.+)$)re");
  const std::string text(line);
  std::smatch m;
  RunSummary summary;
  if (std::regex_match(text, m, withAudio)) {
    summary.file = m[1].str();
    summary.audio = true;
    summary.sectors = static_cast<std::uint32_t>(std::stoul(m[2].str()));
    summary.fileCrc = Hex(m[3]);
    if (m[4].matched) summary.readCrc = Hex(m[4]);
    // The pattern takes both sums or neither, so one test covers groups 5 and 6.
    if (m[5].matched) summary.accurateRip = AccurateRipSums{Hex(m[5]), Hex(m[6])};
    summary.ending = m[7].str();
  } else if (std::regex_match(text, m, withoutAudio)) {
    summary.file = m[1].str();
    summary.ending = m[2].str();
  } else {
    return std::nullopt;
  }
  summary.failingSector = FailingSector(summary.ending);
  return summary;
}

std::optional<RunSummary> LastRunSummary(std::string_view errorOutput) {
  std::optional<RunSummary> last;
  std::size_t at = 0;
  while (at < errorOutput.size()) {
    std::size_t end = errorOutput.find('\n', at);
    if (end == std::string_view::npos) end = errorOutput.size();
    std::string_view line = errorOutput.substr(at, end - at);
    // The dot of these patterns does not match a carriage return, so a line left with one would
    // not be recognised.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (std::optional<RunSummary> summary = ParseRunSummary(line)) last = std::move(summary);
    at = end + 1;
  }
  return last;
}
