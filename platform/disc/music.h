// The integer pieces of the demo disc's music, which the generated test discs
// (tests/test_disc.h) make music of their own from: a pentatonic scale, a mixing hash and a
// sine-like wave. Integers only, so that every host computes the same samples.
#pragma once

#include <array>
#include <cstdint>

namespace disc::music {

// Phase increments (2^32 per cycle at 44.1 kHz) of a pentatonic scale from A3, two octaves.
inline constexpr std::array<std::uint32_t, 11> kScale = {
    21424895, 24048548, 26994075, 32101657, 36032814,  // A3 B3 C#4 E4 F#4
    42849790, 48097096, 53988150, 64203314, 72065628,  // A4 B4 C#5 E5 F#5
    85699580};                                         // A5

// A 64-bit value whose every bit depends on every bit of x (a MurmurHash3 finalizer): notes,
// roots and noise drawn from a seed and a position.
constexpr std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

// A sine-like wave from a 32-bit phase, by a parabola: -16383..16383.
constexpr std::int32_t Wave(std::uint32_t phase) {
  const std::int32_t s = static_cast<std::int16_t>(phase >> 16);
  return s * (32767 - (s < 0 ? -s : s)) >> 14;
}

}  // namespace disc::music
