// The CRCs the CUETools database (CTDB) keeps of a disc: those of its audio tracks, each over
// the part platform/ctdb.h defines, and the disc's, over the tracks' parts joined (a disc's
// tracks are at least 4 seconds long, longer than the skipped start and end, so the parts join
// into exactly the disc's range: from its 5880th sample to 5880 plus its length modulo 5880
// samples before its end).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/ctdb.h"

// The CRC of a track from its samples (4 bytes each, from the track's start; a partial sample
// at the end is ignored), taking only those inside `window`.
std::uint32_t CtdbTrackCrc(std::span<const std::uint8_t> trackAudio, platform::CtdbWindow window);

// zlib's crc32_combine: the CRC-32 of A then B from that of A, that of B and B's length.
std::uint32_t CombineCrc32(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t bytesB);

struct CtdbTrackPart {
  std::uint32_t crc = 0;      // CtdbTrackCrc of the track
  std::uint64_t samples = 0;  // its window's samples
};

// The disc CRC from every audio track's part, in order: their CRCs joined.
std::uint32_t CtdbDiscCrc(const std::vector<CtdbTrackPart>& tracks);
