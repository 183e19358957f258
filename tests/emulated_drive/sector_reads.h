// How the emulated drive's mechanism reads sectors off the disc for READ CD: each command lands
// at one displacement (the read offset, the jitter, a slip), failing sectors fail their first
// reads, garbled sectors come back changed with C2 pointers as the c2 knob says, and the cache
// answers for sectors it read lately.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/emulated_drive/cue_image.h"
#include "tests/emulated_drive/drive.h"

namespace emulated_drive {

constexpr std::size_t kC2Bytes = kRawSectorBytes / 8;

// Reads the `count` sectors from `first` into `out`, one entry each, in order, up to and
// including the first that fails (its failedAt set); the sectors after it are not read.
void ReadDiscSectors(Drive& drive, CueImage& disc, std::int32_t first, std::uint32_t count,
                     std::vector<SectorRead>& out);

}  // namespace emulated_drive
