/*
 * Turns one line of text, comma-separated items of the form key=value or a bare key, into a Knobs
 * value. Each item is split, matched to its key and range-checked by the two helpers, and the
 * first bad one ends the parse with a Failure instead of a partly filled Knobs. A repeated key
 * overwrites its earlier value, except garble and error, which add a range each time. Empty text
 * gives the defaults.
 */
#include "tests/emulated_drive/knobs.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace emulated_drive {
namespace {

// The whole text must be one decimal number within min..max. strtol reports overflow only through
// errno, so that is cleared first; empty text is refused up front, since strtol would read it as
// 0. `value` may be overwritten even when the result is false.
bool ParseInt(const std::string& text, long min, long max, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0' && value >= min && value <= max;
}

// Reads "7" as 7..7 and "5-9" as 5..9. "9-5" fails because the first number is the second's
// minimum, and "5-" because its end is empty. `range` is set only on success.
bool ParseRange(const std::string& text, std::pair<std::int32_t, std::int32_t>& range) {
  const std::size_t dash = text.find('-', 1);
  long first = 0, last = 0;
  if (!ParseInt(text.substr(0, dash), 0, 0x7fffffff, first)) return false;
  last = first;
  if (dash != std::string::npos && (!ParseInt(text.substr(dash + 1), first, 0x7fffffff, last))) return false;
  range = {static_cast<std::int32_t>(first), static_cast<std::int32_t>(last)};
  return true;
}

}  // namespace

platform::Result<Knobs> ParseKnobs(const std::string& text) {
  Knobs knobs;
  std::istringstream items(text);
  for (std::string item; std::getline(items, item, ',');) {
    if (item.empty()) continue;
    // Only the first '=' splits, so a value may hold more of them, but never a comma.
    const std::size_t eq = item.find('=');
    const std::string key = item.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
    long n = 0;
    bool ok = true;
    if (key == "image") knobs.image = value;
    else if (key == "node") knobs.node = value;
    else if (key == "log") knobs.log = value;
    else if (key == "swap") knobs.swap = value;
    else if (key == "swap_after") { ok = ParseInt(value, 0, 0x7fffffff, n); knobs.swapAfter = static_cast<std::uint32_t>(n); }
    else if (key == "nodisc") knobs.noDisc = true;
    else if (key == "nochangecheck") knobs.noChangeCheck = true;
    else if (key == "tray") { ok = value == "open" || value == "closed"; knobs.trayOpen = value == "open"; }
    else if (key == "max") { ok = ParseInt(value, 1, 65535, n); knobs.maxSectors = static_cast<std::uint32_t>(n); }
    else if (key == "delay") { ok = ParseInt(value, 0, 60000, n); knobs.delayMs = static_cast<int>(n); }
    else if (key == "offset") { ok = ParseInt(value, -100000, 100000, n); knobs.offsetSamples = static_cast<int>(n); }
    else if (key == "seed") { ok = ParseInt(value, 0, 0x7fffffff, n); knobs.seed = static_cast<std::uint64_t>(n); }
    else if (key == "jitter") { ok = ParseInt(value, 0, 100000, n); knobs.jitterSamples = static_cast<std::uint32_t>(n); }
    else if (key == "slip") { ok = ParseInt(value, 0, 1000000, n); knobs.slipPpm = static_cast<std::uint32_t>(n); }
    else if (key == "cache") { ok = ParseInt(value, 0, 1000000, n); knobs.cacheSectors = static_cast<std::uint32_t>(n); }
    else if (key == "c2") {
      ok = value == "honest" || value == "none" || value == "wrong";
      knobs.c2 = value == "none" ? C2Pointers::kNone : value == "wrong" ? C2Pointers::kWrong : C2Pointers::kHonest;
    } else if (key == "garble") {
      std::pair<std::int32_t, std::int32_t> range;
      ok = ParseRange(value, range);
      knobs.garbles.push_back(range);
    } else if (key == "error") {
      const std::size_t colon = value.find(':');
      std::pair<std::int32_t, std::int32_t> range;
      // "100-200:3" gives the range 100..200 with reads 3; without a colon, reads stays nullopt.
      ok = ParseRange(value.substr(0, colon), range);
      ErrorRange error{range.first, range.second, std::nullopt};
      if (ok && colon != std::string::npos) {
        ok = ParseInt(value.substr(colon + 1), 0, 0x7fffffff, n);
        error.reads = static_cast<std::uint32_t>(n);
      }
      knobs.errors.push_back(error);
    } else {
      return platform::Failure{"unknown key " + key};
    }
    // Refuses a bare key given a value ("nodisc=1") and any other key without '=' ("image"),
    // though "image=" passes as empty.
    if (!ok || (eq == std::string::npos) != (key == "nodisc" || key == "nochangecheck")) {
      return platform::Failure{"bad value in " + item};
    }
  }
  return knobs;
}

}  // namespace emulated_drive
