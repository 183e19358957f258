// The whole disc's progress as a run of one of its tracks sees it. sondrift-disc hands each run
// SONDRIFT_DISC_PROGRESS="DONE/TOTAL READ_BEFORE/TO_READ ELAPSED": tracks done and tracks to rip,
// sectors read before this run and sectors the whole rip reads (every read of a tested track
// counted), and seconds of the disc's rip before this run. The run adds what its dialog shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace terminal {

struct DiscReading {
  std::uint64_t tracksDone = 0;
  std::uint64_t tracks = 0;
  std::uint64_t readBefore = 0;
  std::uint64_t toRead = 0;
  double elapsedBefore = 0;
  bool operator==(const DiscReading&) const = default;
};

// The value's meaning: nullopt for empty; a failure (the reason, without the variable's name)
// for anything but the form above with DONE < TOTAL and READ_BEFORE <= TO_READ.
platform::Result<std::optional<DiscReading>> ParseDiscProgress(std::string_view value);

struct DiscEstimate {
  std::uint64_t read = 0;  // sectors read of the whole rip, at most its total
  double elapsedSeconds = 0;
  std::optional<double> leftSeconds;  // once a sector of the rip is read
};

// The disc's state once this run has read `sectorsRead` sectors in `elapsedSeconds`: the time
// left scales the time taken by the sectors still to read.
DiscEstimate EstimateDisc(const DiscReading& disc, long long sectorsRead, double elapsedSeconds);

// The line under the time line: "disc: track 2 of 5 · 1:23 elapsed · about 3:10 left"; shorter
// forms when it is longer than maxCells ("about" goes, then the time elapsed, then the words:
// "disc: 2/5 · 3:10 left"), empty when none fits.
std::string DiscLine(const DiscReading& disc, const DiscEstimate& estimate, int maxCells = 1 << 30);

// The fields added to a progress record: " disc_read=1234 disc_left=63.2" ("-" when unknown).
std::string DiscRecordFields(const DiscEstimate& estimate);

// The disc's progress this run shows (the machine sets it from its settings); none by default.
void SetDiscProgress(std::optional<DiscReading> disc);
const std::optional<DiscReading>& CurrentDiscProgress();

}  // namespace terminal
