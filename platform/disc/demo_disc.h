// The built-in demo disc: a few minutes of audio in several tracks, generated on the fly from
// the sector number, so that the program's main job works on a machine without a drive. The
// audio is music-like (plucked melody, bass and a light shaker, never periodic over a chunk),
// with a second of digital silence before each track after the first. Deterministic: the same
// sector always reads the same bytes, on any host.
#pragma once

#include "platform/disc/disc.h"

namespace disc {

class DemoDisc final : public Disc {
 public:
  DemoDisc();

  DriveStatus ReadToc(TableOfContents& toc) override;
  std::string MediaCatalogNumber() override;
  std::uint32_t DeviceParameters() override;
  DriveStatus ReadSectors(std::int32_t first, std::uint32_t count,
                          std::span<std::uint8_t> out) override;
  DriveStatus PlayAudio(std::int32_t first, std::uint32_t count) override;

 private:
  void SynthesizeFrame(std::int64_t frame, std::int16_t& left, std::int16_t& right) const;

  TableOfContents toc_;
};

}  // namespace disc
