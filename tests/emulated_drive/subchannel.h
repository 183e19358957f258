// The sub-channels of a disc's sectors as an MMC drive reads them with READ CD: the Q channel's
// frames (position, catalog and ISRC, with their CRC), the P channel's pause flag, and the three
// forms a READ CD can ask for (formatted Q, raw P-W, de-interleaved R-W). A pressed audio disc
// carries no R-W data.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "tests/emulated_drive/cue_image.h"

namespace emulated_drive {

constexpr std::size_t kQBytes = 12;
using QFrame = std::array<std::uint8_t, kQBytes>;

// The Q frame sector lsn carries, BCD as on the disc, bytes 10 and 11 the inverted CRC-16
// (x^16 + x^12 + x^5 + 1) of bytes 0-9. Most frames give the position (ADR 1: track, index,
// time in the track, counting down in a pregap, and on the disc); one in a hundred the catalog
// (ADR 2) and one in a hundred the track's ISRC (ADR 3), where the disc has them.
QFrame QFrameAt(const CueImage& disc, std::int32_t lsn);

// The index the Q channel gives at lsn within track t: 0 in its pregap, 1, 2, ... after.
std::uint8_t IndexAt(const ImageTrack& t, std::int32_t lsn);

// P: 1 in a pause (a pregap, INDEX 00), 0 in a track.
bool PFlagAt(const CueImage& disc, std::int32_t lsn);

// READ CD's sub-channel selection (CDB byte 10, bits 2-0): 0 none, 1 raw P-W, 2 formatted Q,
// 4 R-W; the bytes each sector carries (0 for a selection a drive refuses).
enum class SubChannelSelection : std::uint8_t { kNone = 0, kRawPW = 1, kFormattedQ = 2, kRW = 4 };
std::size_t SubChannelBytes(std::uint8_t selection);

// The sector's sub-channel block of that selection into out (SubChannelBytes long).
void FillSubChannel(const CueImage& disc, std::int32_t lsn, std::uint8_t selection, std::span<std::uint8_t> out);

// The CRC-16 a Q frame carries, before it is inverted.
std::uint16_t QCrc(std::span<const std::uint8_t> bytes);

}  // namespace emulated_drive
