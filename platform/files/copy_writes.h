// Writes to a copy's descriptor that retry what a signal interrupted; the encoders' shared step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace files {

// Writes all of `bytes` at the descriptor's offset; false (errno says why) when the write
// stopped short.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes);

}  // namespace files
