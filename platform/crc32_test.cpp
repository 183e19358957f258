// The checksum equals zlib's for every length around the block sizes, at every alignment, and
// when a run of bytes is split anywhere.
#include "platform/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

// Each expected value is computed in one call from zlib's start value 0, so a split run is
// compared with an unsplit one.
std::uint32_t Zlib(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
  return static_cast<std::uint32_t>(crc32(0, b.data() + at, static_cast<uInt>(n)));
}

TEST(Crc32, EqualsZlibOnEveryLengthAndAlignment) {
  std::vector<std::uint8_t> bytes(5000);
  std::mt19937 random(7);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  // Steps of 3 reach every remainder modulo 8 (0, 3, 6, 1, 4, 7, 2, 5). Length 0 is included and
  // must leave the checksum at 0.
  for (std::size_t at = 0; at < 40; at += 3)
    for (std::size_t n = 0; n + at <= 1200; ++n)
      ASSERT_EQ(platform::UpdateCrc32(0, {bytes.data() + at, n}), Zlib(bytes, at, n)) << at << " " << n;
  for (std::size_t n : {4096u, 4999u})
    EXPECT_EQ(platform::UpdateCrc32(0, {bytes.data(), n}), Zlib(bytes, 0, n));
}

TEST(Crc32, ContinuesAcrossSplits) {
  std::vector<std::uint8_t> bytes(3000);
  std::mt19937 random(8);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  // Splits 0 and 3000 make one of the two calls empty, which must pass the running checksum
  // through unchanged.
  for (std::size_t split : {0u, 1u, 255u, 256u, 1000u, 2999u, 3000u}) {
    const std::uint32_t first = platform::UpdateCrc32(0, {bytes.data(), split});
    EXPECT_EQ(platform::UpdateCrc32(first, {bytes.data() + split, bytes.size() - split}), Zlib(bytes, 0, bytes.size()));
  }
  // A long run of zeros.
  const std::vector<std::uint8_t> zeros(1 << 20, 0);
  EXPECT_EQ(platform::UpdateCrc32(0, zeros), Zlib(zeros, 0, zeros.size()));
}

}  // namespace
