// What an extraction must produce, computed the plain way: 44.1 kHz frames to 32 kHz by linear
// interpolation with the single-precision weights of the 441:320 cycle, truncated toward zero,
// each chunk on its own from phase 0.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

std::vector<std::uint8_t> ReferenceResample(std::span<const std::uint8_t> chunk);

// The raw bytes of `count` sectors from `first` into out.
using SectorSource = std::function<void(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out)>;

// What an exact drive's run writes with a buffer of n sectors for dwSectors sectors from lStart:
// chunks of n - 1 sectors, the last one shorter when the sectors do not fill it, each converted
// on its own.
std::vector<std::uint8_t> ExactDriveRangeAudio(const SectorSource& source, std::int32_t lStart,
                                               std::uint32_t dwSectors, int n);
