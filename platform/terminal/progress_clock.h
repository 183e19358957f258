// How long a run has taken and will still take, worked out from the numbers its progress dialog
// shows (the percentage and the count of sectors read) and the time since the dialog appeared.
// A 1x drive reads 75 sectors a second; the speed is given as a multiple of that.
#pragma once

#include <optional>
#include <string>

namespace terminal {

struct ProgressReading {
  long long percent = 0;      // as the dialog shows it
  long long sectorsRead = 0;  // the count beside "read"
  double elapsedSeconds = 0;  // since the dialog appeared
  int chunks = 0;             // the times the count rose: the chunks read so far
};

struct ProgressEstimate {
  double elapsedSeconds = 0;
  std::optional<double> leftSeconds;  // once two chunks are read and the percentage is above 0
  std::optional<double> speed;        // once sectors were read in some time
};

// The time left scales the time taken by what the percentage says is still to do; at 100 % and
// above nothing is left. Before the second chunk there is no estimate: the first one's time holds
// the drive's spin-up and the run's set-up, and would say far too much.
ProgressEstimate Estimate(const ProgressReading& reading);

// A duration as a clock shows it: "0:07", "12:34", "1:02:03" (whole seconds, rounded down).
std::string ClockTime(double seconds);

// The line under the dialog: "0:12 elapsed · about 0:16 left · 8.1x", the parts not yet known
// left out; with `percent`, "34% · " before it (for a terminal too small for the dialog). When
// the line is longer than maxCells characters, shorter forms are taken: first the speed goes,
// then "about", then "elapsed", then the time taken; the percentage goes last. Empty when not
// even that fits.
std::string TimeLine(const ProgressEstimate& estimate, int maxCells = 1 << 30,
                     std::optional<long long> percent = std::nullopt);

// One line for a log, without its newline, fields as key=value, times in seconds, an unknown
// value as "-": "progress percent=49 read=1100 elapsed=12.3 left=12.8 speed=8.1".
std::string ProgressRecord(const ProgressReading& reading, const ProgressEstimate& estimate);

}  // namespace terminal
