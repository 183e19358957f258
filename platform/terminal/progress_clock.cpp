/*
 * Turns a dialog's percentage, sector count and running time into an estimate, and that into text.
 * Estimate works out the time left and the speed, leaving each empty while it can't be known;
 * TimeLine and ProgressRecord take its result and show or mark what is missing. ClockTime rounds
 * down, so TimeLine rounds the time left up before calling it.
 */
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
  // Tested before the chunk count, so that a range read in a single chunk still ends with 0 left.
  // Otherwise 49 % after 12 seconds gives 12 * 51 / 49 = 12.5 seconds.
  if (r.percent >= 100)
    e.leftSeconds = 0.0;
  else if (r.percent > 0 && r.chunks >= 2)
    e.leftSeconds = e.elapsedSeconds * static_cast<double>(100 - r.percent) / static_cast<double>(r.percent);
  // Both tests matter: no time would divide by zero, and no sectors would show a speed of 0. 1100
  // sectors in 12 seconds are 1100 / 12 / 75 = 1.2x.
  if (e.elapsedSeconds > 0 && r.sectorsRead > 0)
    e.speed = static_cast<double>(r.sectorsRead) / e.elapsedSeconds / kSectorsPerSecondAt1x;
  return e;
}

std::string ClockTime(double seconds) {
  // Negative, infinite and NaN durations show as 0:00; converting a non-finite value to an integer
  // would be undefined.
  const long long whole = seconds > 0 && std::isfinite(seconds) ? static_cast<long long>(seconds) : 0;
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

std::string TimeLine(const ProgressEstimate& e, int maxCells, std::optional<long long> percent) {
  const std::string elapsed = ClockTime(e.elapsedSeconds);
  // Rounded up, so that "0:00 left" means done.
  const std::string left = e.leftSeconds ? ClockTime(std::ceil(*e.leftSeconds)) + " left" : "";
  const std::string speed = e.speed ? Fixed1(*e.speed) + "x" : "";
  // Skips empty parts, so an unknown value leaves no stray separator behind.
  const auto join = [](std::initializer_list<std::string> parts) {
    std::string line;
    for (const std::string& part : parts)
      if (!part.empty()) line += (line.empty() ? "" : " · ") + part;
    return line;
  };
  const std::string shown = percent ? std::to_string(*percent) + "%" : "";
  // From the whole line to the shortest, each form a little less than the one before.
  const std::string forms[] = {
      join({shown, elapsed + " elapsed", left.empty() ? "" : "about " + left, speed}),
      join({shown, elapsed + " elapsed", left.empty() ? "" : "about " + left}),
      join({shown, elapsed + " elapsed", left}),
      join({shown, elapsed, left}),
      join({shown, left.empty() ? elapsed : left}),
      shown,
  };
  // The forms run from long to short, so the first that fits says the most. Without a percentage
  // the last form is empty and is passed over.
  for (const std::string& form : forms) {
    // Cells: every character but UTF-8 continuation bytes.
    const auto cells = std::count_if(form.begin(), form.end(),
                                     [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    if (!form.empty() && cells <= maxCells) return form;
  }
  return {};
}

std::string ProgressRecord(const ProgressReading& r, const ProgressEstimate& e) {
  return "progress percent=" + std::to_string(r.percent) + " read=" + std::to_string(r.sectorsRead) +
         " elapsed=" + Fixed1(e.elapsedSeconds) + " left=" + (e.leftSeconds ? Fixed1(*e.leftSeconds) : "-") +
         " speed=" + (e.speed ? Fixed1(*e.speed) : "-");
}

}  // namespace terminal
