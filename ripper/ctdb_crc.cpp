#include "ripper/ctdb_crc.h"

namespace {

constexpr std::uint64_t kSampleBytes = 4;
constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320;

// a times b modulo the CRC polynomial, both reflected (bit 31 the x^0 term).
std::uint32_t MultiplyModP(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t bit = 0x80000000u; bit != 0; bit >>= 1) {
    if (a & bit) product ^= b;
    b = (b & 1) ? (b >> 1) ^ kReflectedPolynomial : b >> 1;
  }
  return product;
}

// x^(8 n) modulo the polynomial: what shifting a CRC past n zero bytes multiplies it by.
std::uint32_t ShiftOfBytes(std::uint64_t bytes) {
  std::uint32_t result = 0x80000000u;  // 1
  std::uint32_t square = 0x00800000u;  // x^8
  for (; bytes != 0; bytes >>= 1) {
    if (bytes & 1) result = MultiplyModP(square, result);
    square = MultiplyModP(square, square);
  }
  return result;
}

}  // namespace

std::uint32_t CtdbTrackCrc(std::span<const std::uint8_t> trackAudio, platform::CtdbWindow window) {
  return platform::UpdateCtdbCrc(0, trackAudio, 0, window);
}

std::uint32_t CombineCrc32(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t bytesB) {
  return MultiplyModP(ShiftOfBytes(bytesB), crcA) ^ crcB;
}

std::uint32_t CtdbDiscCrc(const std::vector<CtdbTrackPart>& tracks) {
  std::uint32_t crc = 0;
  for (const CtdbTrackPart& track : tracks) crc = CombineCrc32(crc, track.crc, track.samples * kSampleBytes);
  return crc;
}
