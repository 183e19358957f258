#include "platform/accuraterip.h"

#include <algorithm>
#include <cstring>

namespace platform {

AccurateRipWindow AccurateRipWindowOf(std::uint32_t trackSamples, bool firstTrack, bool lastTrack) {
  AccurateRipWindow window{1, trackSamples};
  if (firstTrack) window.first = kAccurateRipSkippedSamples;
  if (lastTrack) window.last = trackSamples > kAccurateRipSkippedSamples ? trackSamples - kAccurateRipSkippedSamples : 0;
  return window;
}

void UpdateAccurateRip(AccurateRipSums& sums, std::span<const std::uint8_t> samples, std::uint32_t position,
                       AccurateRipWindow window) {
  const std::uint64_t count = samples.size() / 4;
  // The samples of this run that lie in the window: indices from..to-1.
  const std::uint64_t begin = position, end = position + count;  // positions [begin, end)
  const std::uint64_t lo = std::max<std::uint64_t>(begin, window.first);
  const std::uint64_t hi = std::min<std::uint64_t>(end, std::uint64_t{window.last} + 1);
  if (lo >= hi) return;
  const std::uint8_t* p = samples.data() + (lo - begin) * 4;
  std::uint32_t low = 0, high = 0;
  for (std::uint64_t at = lo; at < hi; ++at, p += 4) {
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);  // little-endian host: the sample as the disc holds it
    const std::uint64_t product = static_cast<std::uint64_t>(word) * static_cast<std::uint32_t>(at);
    low += static_cast<std::uint32_t>(product);
    high += static_cast<std::uint32_t>(product >> 32);
  }
  sums.low += low;
  sums.high += high;
}

}  // namespace platform
