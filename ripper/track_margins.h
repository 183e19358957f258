// A track's audio read straight from the disc with ten sectors (5880 samples) of margin on each
// side, as the slid sums of the offset finder and of a pressing take it, and the AccurateRip
// window the rip's own sums of that track use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/accuraterip.h"
#include "platform/disc/disc.h"
#include "platform/result.h"
#include "ripper/album.h"

inline constexpr std::int32_t kMarginSectors = 10;

// Album track `place` (an index into album.tracks) as `disc` reads it, with kMarginSectors more
// on each side: little-endian stereo words, the track's first sample at index 5880. A margin
// sector outside the disc (before sector 0, at or past the lead-out of the track's session) or
// that cannot be read is silence, as a drive reads none there; a sector of the track itself that
// cannot be read fails, with a reason.
platform::Result<std::vector<std::uint32_t>> ReadTrackWithMargins(disc::Disc& disc, const Album& album,
                                                                  std::size_t place);

// The AccurateRip window of album track `place`: the first of the album's audio tracks leaves out
// its first 2939 samples, the last its last 2940, as the rip's sums do.
platform::AccurateRipWindow AccurateRipWindowOfTrack(const Album& album, std::size_t place);
