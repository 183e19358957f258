#include "platform/terminal/progress_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace terminal {
namespace {

constexpr double kSectorsPerSecondAt1x = 75.0;

std::string Fixed1(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

}  // namespace

ProgressEstimate Estimate(const ProgressReading& r) {
  ProgressEstimate e;
  e.elapsedSeconds = std::max(r.elapsedSeconds, 0.0);
  if (r.percent >= 100)
    e.leftSeconds = 0.0;
  else if (r.percent > 0)
    e.leftSeconds = e.elapsedSeconds * static_cast<double>(100 - r.percent) / static_cast<double>(r.percent);
  if (e.elapsedSeconds > 0 && r.sectorsRead > 0)
    e.speed = static_cast<double>(r.sectorsRead) / e.elapsedSeconds / kSectorsPerSecondAt1x;
  return e;
}

std::string ClockTime(double seconds) {
  const long long whole = seconds > 0 && std::isfinite(seconds) ? static_cast<long long>(seconds) : 0;
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

std::string TimeLine(const ProgressEstimate& e) {
  std::string line = ClockTime(e.elapsedSeconds) + " elapsed";
  // Rounded up, so that "0:00 left" means done.
  if (e.leftSeconds) line += " · about " + ClockTime(std::ceil(*e.leftSeconds)) + " left";
  if (e.speed) line += " · " + Fixed1(*e.speed) + "x";
  return line;
}

std::string ProgressRecord(const ProgressReading& r, const ProgressEstimate& e) {
  return "progress percent=" + std::to_string(r.percent) + " read=" + std::to_string(r.sectorsRead) +
         " elapsed=" + Fixed1(e.elapsedSeconds) + " left=" + (e.leftSeconds ? Fixed1(*e.leftSeconds) : "-") +
         " speed=" + (e.speed ? Fixed1(*e.speed) : "-");
}

}  // namespace terminal
