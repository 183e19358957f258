// The AccurateRip track checksums (versions 1 and 2) of 44.1 kHz 16-bit stereo audio, as the
// AccurateRip database and the rippers that submit to it compute them: every stereo sample, read
// as one little-endian 32-bit word (left in the low half), is multiplied by its 1-based position
// in the track. Version 1 is the sum of the products' low 32 bits, version 2 that plus the sum of
// their high 32 bits, both modulo 2^32. The first audio track of a disc leaves out its first
// 5 x 588 - 1 samples, the last audio track its last 5 x 588, because drives cannot read them
// alike.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

constexpr std::uint32_t kAccurateRipSkippedSamples = 5 * 588;

// The positions of a track's samples that the checksums take, first..last (1-based, inclusive;
// none when first > last).
struct AccurateRipWindow {
  std::uint32_t first = 1;
  std::uint32_t last = 0;
};

// The window of a track of trackSamples samples that is (or is not) the disc's first and last
// audio track.
AccurateRipWindow AccurateRipWindowOf(std::uint32_t trackSamples, bool firstTrack, bool lastTrack);

// The running sums of one track.
struct AccurateRipSums {
  std::uint32_t low = 0;   // sum of the products' low halves: version 1
  std::uint32_t high = 0;  // sum of their high halves
  std::uint32_t V1() const { return low; }
  std::uint32_t V2() const { return low + high; }
};

// Folds the stereo samples in `samples` (4 bytes each; a trailing part of a sample is ignored),
// the first of which has position `position` in the track, into `sums`, taking only positions
// inside `window`.
void UpdateAccurateRip(AccurateRipSums& sums, std::span<const std::uint8_t> samples, std::uint32_t position,
                       AccurateRipWindow window);

}  // namespace platform
