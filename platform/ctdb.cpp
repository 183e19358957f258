/*
 * Cuts each buffer down to the samples inside a track's window before the CRC sees them, so a
 * track can be fed in consecutive pieces.
 */
#include "platform/ctdb.h"

#include <algorithm>

#include "platform/crc32.h"

namespace platform {

namespace {
constexpr std::uint64_t kSampleBytes = 4;
}

CtdbWindow CtdbWindowOf(std::uint64_t trackSamples, bool firstTrack, bool lastTrack, std::uint64_t discSamples) {
  CtdbWindow window{0, trackSamples};
  if (firstTrack) window.first = std::min(trackSamples, kCtdbStrideSamples);
  if (lastTrack) {
    // With 10,000 disc samples the tail is 5880 + 4120 = 10,000 samples.
    const std::uint64_t tail = kCtdbStrideSamples + discSamples % kCtdbStrideSamples;
    window.end = trackSamples > tail ? trackSamples - tail : 0;
  }
  return window;
}

std::uint32_t UpdateCtdbCrc(std::uint32_t crc, std::span<const std::uint8_t> samples, std::uint64_t position,
                            CtdbWindow window) {
  const std::uint64_t count = samples.size() / kSampleBytes;
  const std::uint64_t from = std::clamp(window.first, position, position + count);
  // The lower bound is `from`, so a window outside this buffer gives an empty span.
  const std::uint64_t to = std::clamp(window.end, from, position + count);
  return UpdateCrc32(crc, samples.subspan((from - position) * kSampleBytes, (to - from) * kSampleBytes));
}

}  // namespace platform
