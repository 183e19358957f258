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
};

struct ProgressEstimate {
  double elapsedSeconds = 0;
  std::optional<double> leftSeconds;  // once the percentage is above 0
  std::optional<double> speed;        // once sectors were read in some time
};

// The time left scales the time taken by what the percentage says is still to do; at 100 % and
// above nothing is left.
ProgressEstimate Estimate(const ProgressReading& reading);

// A duration as a clock shows it: "0:07", "12:34", "1:02:03" (whole seconds, rounded down).
std::string ClockTime(double seconds);

// The line under the dialog: "0:12 elapsed · about 0:16 left · 8.1x", the parts not yet known
// left out.
std::string TimeLine(const ProgressEstimate& estimate);

// One line for a log, without its newline, fields as key=value, times in seconds, an unknown
// value as "-": "progress percent=49 read=1100 elapsed=12.3 left=12.8 speed=8.1".
std::string ProgressRecord(const ProgressReading& reading, const ProgressEstimate& estimate);

}  // namespace terminal
