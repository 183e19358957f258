/*
 * Splits a sector count by integer division, so nothing is rounded.
 */
#include "platform/console/play_time.h"

#include <cstdio>

namespace console {

std::string PlayTime(std::uint64_t sectors) {
  char text[32];
  // The largest 64-bit count gives 16 minute digits, 23 bytes with the terminator, so `text` never
  // truncates.
  std::snprintf(text, sizeof text, "%02llu:%02llu.%02llu", static_cast<unsigned long long>(sectors / 4500),
                static_cast<unsigned long long>(sectors / 75 % 60), static_cast<unsigned long long>(sectors % 75));
  return text;
}

}  // namespace console
