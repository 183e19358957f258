// What an extraction must produce, computed the plain way: 44.1 kHz frames to 32 kHz by linear
// interpolation with the single-precision weights of the 441:320 cycle, truncated toward zero,
// each chunk on its own from phase 0.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

std::vector<std::uint8_t> ReferenceResample(std::span<const std::uint8_t> chunk);
