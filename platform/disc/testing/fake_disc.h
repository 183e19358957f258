// A disc for tests: a chosen table of contents, catalog number and device parameters; every
// sector's bytes are a deterministic function of the sector number and the byte's position, so a
// test can tell where any byte came from. Reads can be made to fail, and are recorded.
#pragma once

#include <cstring>
#include <functional>
#include <vector>

#include "platform/disc/disc.h"

namespace disc::testing {

// The byte at position `at` (0..2351) of sector `sector` of a FakeDisc.
inline std::uint8_t FakeSectorByte(std::int32_t sector, std::uint32_t at) {
  std::uint32_t x = static_cast<std::uint32_t>(sector) * 2352u + at;
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return static_cast<std::uint8_t>(x);
}

struct ReadCall {
  std::int32_t first;
  std::uint32_t count;
};

class FakeDisc final : public Disc {
 public:
  TableOfContents toc;
  std::string mcn;
  std::uint32_t parameters = 0x0214;
  bool ready = true;
  // When set, decides each read's failure before it happens.
  std::function<DriveStatus(std::int32_t first, std::uint32_t count)> failRead;
  std::vector<ReadCall> reads;

  // A disc whose tracks start at the given sectors and end at leadOut.
  static std::unique_ptr<FakeDisc> WithTracks(std::vector<std::int32_t> starts, std::int32_t leadOut,
                                              std::uint8_t firstTrack = 1) {
    auto disc = std::make_unique<FakeDisc>();
    disc->toc.firstTrack = firstTrack;
    disc->toc.lastTrack = static_cast<std::uint8_t>(firstTrack + starts.size() - 1);
    for (std::size_t i = 0; i < starts.size(); ++i)
      disc->toc.tracks.push_back({static_cast<std::uint8_t>(firstTrack + i), starts[i], 0});
    disc->toc.leadOut = leadOut;
    return disc;
  }

  DriveStatus ReadToc(TableOfContents& out) override {
    if (!ready) return DriveError::kNotReady;
    out = toc;
    return DriveStatus::Ok();
  }
  std::string MediaCatalogNumber() override { return mcn; }
  std::uint32_t DeviceParameters() override { return parameters; }
  DriveStatus ReadSectors(std::int32_t first, std::uint32_t count,
                          std::span<std::uint8_t> out) override {
    reads.push_back({first, count});
    if (!ready) return DriveError::kNotReady;
    if (failRead)
      if (DriveStatus status = failRead(first, count); !status.ok()) return status;
    if (first < 0 || static_cast<std::int64_t>(first) + count > toc.leadOut)
      return DriveError::kSectorNotFound;
    for (std::uint32_t s = 0; s < count; ++s)
      for (std::uint32_t at = 0; at < kRawSectorBytes; ++at)
        out[s * kRawSectorBytes + at] = FakeSectorByte(first + static_cast<std::int32_t>(s), at);
    return DriveStatus::Ok();
  }
  DriveStatus PlayAudio(std::int32_t first, std::uint32_t count) override {
    plays.push_back({first, count});
    return DriveStatus::Ok();
  }
  std::vector<ReadCall> plays;
};

}  // namespace disc::testing
