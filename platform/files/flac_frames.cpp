#include "platform/files/flac_frames.h"

#include <array>

namespace files {
namespace {

constexpr std::array<std::uint8_t, 256> Crc8Table() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1;
    table[i] = static_cast<std::uint8_t>(crc);
  }
  return table;
}

// Eight tables, so that the CRC-16 of a frame takes eight bytes a step.
using Crc16Tables = std::array<std::array<std::uint16_t, 256>, 8>;
constexpr Crc16Tables MakeCrc16Tables() {
  Crc16Tables t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1;
    t[0][i] = static_cast<std::uint16_t>(crc);
  }
  for (unsigned i = 0; i < 256; ++i)
    for (int k = 1; k < 8; ++k)
      t[k][i] = static_cast<std::uint16_t>(t[k - 1][i] << 8 ^ t[0][t[k - 1][i] >> 8]);
  return t;
}

constexpr std::array<std::uint8_t, 256> kCrc8 = Crc8Table();
constexpr Crc16Tables kCrc16 = MakeCrc16Tables();

// The bytes a coded number takes, by its first byte (section 9.1.5); 0 where no number starts.
std::size_t CodedLength(std::uint8_t first) {
  if (first < 0x80) return 1;
  if (first < 0xC0) return 0;  // a continuation byte
  std::size_t n = 2;
  for (std::uint8_t mask = 0x20; n <= 7 && (first & mask) != 0; mask >>= 1) ++n;
  return n <= 7 ? n : 0;
}

// The bytes of the header after the coded number: the uncommon block size (section 9.1.6) and
// sample rate (section 9.1.7), which the block size and sample rate bits call for.
std::size_t UncommonBytes(std::uint8_t codes) {
  const unsigned block = codes >> 4, rate = codes & 0x0F;
  return (block == 6 ? 1 : block == 7 ? 2 : 0) + (rate == 12 ? 1 : rate == 13 || rate == 14 ? 2 : 0);
}

}  // namespace

std::uint8_t FlacCrc8(std::span<const std::uint8_t> bytes) {
  std::uint8_t crc = 0;
  for (const std::uint8_t b : bytes) crc = kCrc8[crc ^ b];
  return crc;
}

std::uint16_t FlacCrc16(std::span<const std::uint8_t> bytes) {
  unsigned crc = 0;
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; n -= 8, p += 8) {
    crc = kCrc16[7][(crc >> 8) ^ p[0]] ^ kCrc16[6][(crc & 0xFF) ^ p[1]] ^ kCrc16[5][p[2]] ^ kCrc16[4][p[3]] ^
          kCrc16[3][p[4]] ^ kCrc16[2][p[5]] ^ kCrc16[1][p[6]] ^ kCrc16[0][p[7]];
  }
  for (; n > 0; --n, ++p) crc = (crc << 8 ^ kCrc16[0][(crc >> 8) ^ *p]) & 0xFFFF;
  return static_cast<std::uint16_t>(crc);
}

void AppendCodedNumber(std::uint32_t number, std::vector<std::uint8_t>& out) {
  if (number < 0x80) {
    out.push_back(static_cast<std::uint8_t>(number));
    return;
  }
  // n bytes carry 5n + 1 bits: a lead of n ones, then six bits in each continuation byte.
  std::size_t n = 2;
  while (n < 6 && number >> (5 * n + 1) != 0) ++n;
  out.push_back(static_cast<std::uint8_t>((0xFF00u >> n) | number >> (6 * (n - 1))));
  for (std::size_t k = n - 1; k-- > 0;) out.push_back(static_cast<std::uint8_t>(0x80 | ((number >> (6 * k)) & 0x3F)));
}

bool ReadFlacFrameHeader(std::span<const std::uint8_t> frame, FlacFrameHeader* header) {
  // Sync code 0b11111111111110, a reserved 0, the blocking strategy bit (section 9.1).
  if (frame.size() < 6 || frame[0] != 0xFF || (frame[1] & 0xFE) != 0xF8) return false;
  const std::size_t numberBytes = CodedLength(frame[4]);
  if (numberBytes == 0 || 4 + numberBytes >= frame.size()) return false;
  std::uint64_t number = numberBytes == 1 ? frame[4] : frame[4] & (0x7F >> numberBytes);
  for (std::size_t k = 1; k < numberBytes; ++k) {
    if ((frame[4 + k] & 0xC0) != 0x80) return false;
    number = number << 6 | (frame[4 + k] & 0x3F);
  }
  const std::size_t crcAt = 4 + numberBytes + UncommonBytes(frame[2]);
  if (crcAt >= frame.size() || FlacCrc8(frame.first(crcAt)) != frame[crcAt]) return false;
  *header = {number, (frame[1] & 0x01) != 0, numberBytes, crcAt + 1};
  return true;
}

bool AppendRenumberedFrame(std::span<const std::uint8_t> frame, std::uint32_t number, std::vector<std::uint8_t>& out) {
  FlacFrameHeader header;
  if (!ReadFlacFrameHeader(frame, &header) || header.variableBlocks || frame.size() < header.headerBytes + 2)
    return false;
  const std::size_t start = out.size();
  out.insert(out.end(), frame.begin(), frame.begin() + 4);
  AppendCodedNumber(number, out);
  const std::size_t afterNumber = 4 + header.numberBytes;
  out.insert(out.end(), frame.begin() + static_cast<std::ptrdiff_t>(afterNumber),
             frame.begin() + static_cast<std::ptrdiff_t>(header.headerBytes - 1));
  out.push_back(FlacCrc8(std::span(out).subspan(start)));
  out.insert(out.end(), frame.begin() + static_cast<std::ptrdiff_t>(header.headerBytes), frame.end() - 2);
  const std::uint16_t crc = FlacCrc16(std::span(out).subspan(start));
  out.push_back(static_cast<std::uint8_t>(crc >> 8));
  out.push_back(static_cast<std::uint8_t>(crc));
  return true;
}

}  // namespace files
