// Conversion between logical sectors and Red Book addresses as the driver reports them: frame in
// the lowest byte, second in the next, minute in the third. Sector 0 is 00:02.00.
#pragma once

#include <cstdint>

namespace cdrom {

constexpr std::uint32_t SectorToRedBook(std::int32_t sector) {
  const std::uint32_t v = static_cast<std::uint32_t>(sector) + 150u;
  return (v / 4500u) << 16 | (v / 75u % 60u) << 8 | v % 75u;
}

constexpr std::int32_t RedBookToSector(std::uint32_t address) {
  const std::int32_t minute = static_cast<std::int32_t>(address >> 16 & 0xFF);
  const std::int32_t second = static_cast<std::int32_t>(address >> 8 & 0xFF);
  const std::int32_t frame = static_cast<std::int32_t>(address & 0xFF);
  return (minute * 60 + second) * 75 + frame - 150;
}

}  // namespace cdrom
