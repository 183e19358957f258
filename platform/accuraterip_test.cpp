// The AccurateRip sums equal those whipper's accuraterip-checksum printed for the same samples,
// for a track that is the first, a middle, the last and the only one, and stay the same however
// the samples are split into runs.
#include "platform/accuraterip.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// 20 sectors of samples from a linear congruential generator: the WAV data whipper's checksums
// below were computed from.
std::vector<std::uint8_t> Samples() {
  std::vector<std::uint8_t> bytes(20 * 588 * 4);
  std::uint32_t x = 12345;
  for (std::uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return bytes;
}

struct Place {
  const char* what;
  bool first, last;
  std::uint32_t v1, v2;  // accuraterip-checksum --accuraterip-v1 / -v2 FILE TRACK TRACKS
};
const Place kPlaces[] = {
    {"the first of three tracks", true, false, 0x24F78D2C, 0x26E49A0A},
    {"a middle track", false, false, 0x7B10C58F, 0x7D1E589D},
    {"the last of three tracks", false, true, 0x63FED2E3, 0x65280940},
    {"the only track", true, true, 0x0DE59A80, 0x0EEE4AAD},
};

TEST(AccurateRip, EqualsWhatWhipperComputes) {
  const std::vector<std::uint8_t> samples = Samples();
  const std::uint32_t n = static_cast<std::uint32_t>(samples.size() / 4);
  for (const Place& p : kPlaces) {
    platform::AccurateRipSums sums;
    platform::UpdateAccurateRip(sums, samples, 1, platform::AccurateRipWindowOf(n, p.first, p.last));
    EXPECT_EQ(sums.V1(), p.v1) << p.what;
    EXPECT_EQ(sums.V2(), p.v2) << p.what;
  }
}

TEST(AccurateRip, RunsMaySplitAnywhere) {
  const std::vector<std::uint8_t> samples = Samples();
  const std::uint32_t n = static_cast<std::uint32_t>(samples.size() / 4);
  for (const Place& p : kPlaces) {
    const platform::AccurateRipWindow window = platform::AccurateRipWindowOf(n, p.first, p.last);
    for (std::uint32_t split : {0u, 1u, 2938u, 2939u, 2940u, 5000u, n - 2940, n - 2939, n}) {
      platform::AccurateRipSums sums;
      platform::UpdateAccurateRip(sums, {samples.data(), split * 4u}, 1, window);
      platform::UpdateAccurateRip(sums, {samples.data() + split * 4u, samples.size() - split * 4u}, split + 1, window);
      EXPECT_EQ(sums.V1(), p.v1) << p.what << ", split at " << split;
      EXPECT_EQ(sums.V2(), p.v2) << p.what << ", split at " << split;
    }
  }
}

TEST(AccurateRip, EveryLengthAndPositionSumsAsThePlainRuleDoes) {
  // Runs of 0 to 40 samples from any byte of the buffer, at positions around the window's edges
  // and high enough that the products need their high halves.
  const std::vector<std::uint8_t> samples = Samples();
  for (std::uint32_t position : {1u, 2935u, 4000000000u}) {
    const platform::AccurateRipWindow window{position + 3, position + 30};
    for (std::size_t at = 0; at < 12; ++at) {
      for (std::uint32_t n = 0; n <= 40; ++n) {
        std::uint32_t low = 0, high = 0;
        for (std::uint32_t k = 0; k < n; ++k) {
          const std::uint32_t p = position + k;
          if (p < window.first || p > window.last) continue;
          const std::uint8_t* b = samples.data() + at + 4 * k;
          const std::uint64_t word = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
          low += static_cast<std::uint32_t>(word * p);
          high += static_cast<std::uint32_t>((word * p) >> 32);
        }
        platform::AccurateRipSums sums;
        platform::UpdateAccurateRip(sums, {samples.data() + at, 4 * n + at % 4}, position, window);
        EXPECT_EQ(sums.V1(), low) << position << " " << at << " " << n;
        EXPECT_EQ(sums.V2(), low + high) << position << " " << at << " " << n;
      }
    }
  }
}

TEST(AccurateRip, WindowsOfShortAndEdgeTracks) {
  struct Case {
    std::uint32_t samples;
    bool first, last;
    std::uint32_t from, to;
  } cases[] = {
      {11760, false, false, 1, 11760},
      {11760, true, false, 2940, 11760},
      {11760, false, true, 1, 8820},
      {11760, true, true, 2940, 8820},
      {2940, false, true, 1, 0},  // five sectors or less: nothing is left of a last track
      {2000, true, false, 2940, 2000},
  };
  for (const Case& c : cases) {
    const platform::AccurateRipWindow w = platform::AccurateRipWindowOf(c.samples, c.first, c.last);
    EXPECT_EQ(w.first, c.from) << c.samples;
    EXPECT_EQ(w.last, c.to) << c.samples;
  }
  // An empty window leaves the sums at 0; a trailing part of a sample is not one.
  const std::vector<std::uint8_t> bytes(2940 * 4 + 3, 0xFF);
  platform::AccurateRipSums sums;
  platform::UpdateAccurateRip(sums, bytes, 1, platform::AccurateRipWindowOf(2940, false, true));
  EXPECT_EQ(sums.V1(), 0u);
  EXPECT_EQ(sums.V2(), 0u);
  platform::UpdateAccurateRip(sums, {bytes.data(), 7}, 1, platform::AccurateRipWindowOf(1, false, false));
  EXPECT_EQ(sums.V1(), 0xFFFFFFFFu);  // one sample at position 1
}

}  // namespace
