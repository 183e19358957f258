// Pregaps from a drive's Q sub-channel. A drive's table of contents gives each track's index 1
// only; where its index 0 (its pregap) begins, the Q channel of the sectors tells: each carries
// its track and index number and its place on the disc (ADR 1), now and then the catalog (ADR 2)
// or the track's ISRC (ADR 3) instead, each frame with a CRC-16. A track's pregap starts at the
// first sector whose Q names that track, found as cdrdao's read-toc finds it: from the track's
// start, a search backwards that doubles its step until it reaches the track before, then a
// binary search between the two, a read of a few sectors' Q for each step.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/disc/disc.h"

namespace disc {

// Bytes of formatted Q (READ CD sub-channel selection 2) a sector carries: the frame's ten
// bytes, its CRC in two, and four more (the P flag in the last).
constexpr std::size_t kFormattedQBytes = 16;

// A Q frame's position (ADR 1).
struct QPosition {
  std::uint8_t control = 0;  // the track's control nibble (pre-emphasis 1, copy 2, data 4)
  std::uint8_t track = 0;
  std::uint8_t index = 0;
  std::int32_t sector = 0;   // logical sector, from the frame's place on the disc
};

// The position a formatted Q frame gives; nullopt for a frame whose CRC is wrong, that is not a
// position (a catalog or ISRC frame) or whose numbers are not BCD.
std::optional<QPosition> DecodeQPosition(std::span<const std::uint8_t> frame);

// The formatted Q of sectors first..first+count-1, kFormattedQBytes each; empty when the drive
// fails the read.
using QReader = std::function<std::vector<std::uint8_t>(std::int32_t first, std::uint32_t count)>;

// Where the pregap of track `track` (whose index 1 is at `start`) begins: the first sector after
// `before` (a sector known to lie before the track: the previous track's start, the previous
// session's lead-out, or -1 before track 1) whose Q names the track; `start` when the sector
// before it belongs to another track. nullopt when the Q channel cannot be read there.
std::optional<std::int32_t> FindPregapStart(const QReader& read, std::int32_t before, std::int32_t start,
                                            std::uint8_t track);

// Sectors between two sessions that a drive does not read: the lead-out of the first (6750) and
// the lead-in of the next (4500).
constexpr std::int32_t kSessionGapSectors = 6750 + 4500;

// Each track's pregap start (in the order of toc.tracks), -1 where the Q channel cannot tell it.
// A session's first track is searched for only back to the sector after the gap before it.
std::vector<std::int32_t> FindPregapStarts(const QReader& read, const TableOfContents& toc);

}  // namespace disc
