// Conversion between Red Book addresses (minute, second, frame) and High Sierra sectors.
#include "library/kelp.h"

// Byte 3 is ignored. 00:02.00 (000200h) gives sector 0 and 00:00.00 gives -150, so the result can
// be negative.
extern "C" std::int32_t RED2SIERRA(std::uint32_t dwRedBook) {
  const std::int32_t nFrame = static_cast<std::int32_t>(dwRedBook & 0xFF);
  const std::int32_t nSecond = static_cast<std::int32_t>(dwRedBook >> 8 & 0xFF);
  const std::int32_t nMinute = static_cast<std::int32_t>(dwRedBook >> 16 & 0xFF);
  return (nMinute * 60 + nSecond) * 75 + nFrame - 150;
}

extern "C" std::uint32_t SIERRA2RED(std::int32_t lSector) {
  // The sum is unsigned, so sectors from -150 up work: -1 becomes 149, which is 00:01.74.
  const std::uint32_t v = static_cast<std::uint32_t>(lSector) + 150u;
  const std::uint32_t dwFrame = v % 75u;
  const std::uint32_t dwSecond = v / 75u % 60u;
  const std::uint32_t dwMinute = v / 4500u;
  return dwMinute * 65536u + dwSecond * 256u + dwFrame;
}
