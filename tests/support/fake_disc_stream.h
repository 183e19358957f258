// The continuous byte stream of a FakeDisc (platform/disc/testing/fake_disc.h): its sectors one
// after another, as a drive that starts a raw read between sector boundaries delivers them. The
// tests of displaced reads compare what a read gave with this stream.
#pragma once

#include <cstdint>

#include "platform/disc/testing/fake_disc.h"

namespace sondrift_tests {

// Byte `at` of the stream of a FakeDisc of `leadOut` sectors; zero outside the disc (before byte
// 0, and from byte leadOut x 2352 on).
inline std::uint8_t FakeStreamByte(std::int64_t at, std::int32_t leadOut) {
  constexpr std::int64_t kSector = disc::kRawSectorBytes;
  const std::int64_t sector = at >= 0 ? at / kSector : (at - (kSector - 1)) / kSector;
  if (sector < 0 || sector >= leadOut) return 0;
  return disc::testing::FakeSectorByte(static_cast<std::int32_t>(sector), static_cast<std::uint32_t>(at - sector * kSector));
}

}  // namespace sondrift_tests
