// CRC-32 as zlib and gzip compute it (reflected polynomial 04C11DB7h, all ones in and out), so
// that a file's checksum can be compared with what common tools print for the same bytes.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

// The CRC-32 of the bytes seen so far, followed by `bytes`. Start with 0.
std::uint32_t UpdateCrc32(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace platform
