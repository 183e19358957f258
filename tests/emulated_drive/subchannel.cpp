#include "tests/emulated_drive/subchannel.h"

#include <algorithm>
#include <cstring>

namespace emulated_drive {
namespace {

std::uint8_t Bcd(int value) { return static_cast<std::uint8_t>(value / 10 << 4 | value % 10); }

// The position as three BCD bytes (minutes, seconds, frames) of a count of sectors.
void PutMsf(std::uint8_t* at, std::int32_t sectors) {
  at[0] = Bcd(sectors / 4500 % 100);
  at[1] = Bcd(sectors / 75 % 60);
  at[2] = Bcd(sectors % 75);
}

// An ISRC character as the Q channel codes it in six bits: digits 0-9, letters 17-42.
std::uint8_t IsrcCode(char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'A' + 17); }

void PutPosition(QFrame& q, const ImageTrack& t, std::int32_t lsn) {
  q[0] |= 0x01;
  q[1] = Bcd(t.number);
  q[2] = Bcd(IndexAt(t, lsn));
  PutMsf(&q[3], lsn < t.start ? t.start - lsn : lsn - t.start);
  PutMsf(&q[7], lsn + 150);
}

void PutCatalog(QFrame& q, const std::string& catalog, std::int32_t lsn) {
  q[0] |= 0x02;
  for (std::size_t i = 0; i < 13; ++i)
    q[1 + i / 2] |= static_cast<std::uint8_t>((catalog[i] - '0') << (i % 2 ? 0 : 4));
  q[9] = Bcd((lsn + 150) % 75);
}

void PutIsrc(QFrame& q, const std::string& isrc, std::int32_t lsn) {
  q[0] |= 0x03;
  // Five six-bit characters from bit 7 of byte 1, then seven BCD digits from byte 5.
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 5; ++i) bits = bits << 6 | IsrcCode(isrc[i]);
  bits <<= 2;
  for (int i = 0; i < 4; ++i) q[1 + i] = static_cast<std::uint8_t>(bits >> (24 - 8 * i));
  for (std::size_t i = 0; i < 7; ++i)
    q[5 + i / 2] |= static_cast<std::uint8_t>((isrc[5 + i] - '0') << (i % 2 ? 0 : 4));
  q[9] = Bcd((lsn + 150) % 75);
}

}  // namespace

std::uint8_t IndexAt(const ImageTrack& t, std::int32_t lsn) {
  if (lsn < t.start) return 0;
  const auto later = std::upper_bound(t.laterIndices.begin(), t.laterIndices.end(), lsn);
  return static_cast<std::uint8_t>(1 + (later - t.laterIndices.begin()));
}

std::uint16_t QCrc(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0;
  for (const std::uint8_t b : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ b << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
  }
  return crc;
}

QFrame QFrameAt(const CueImage& disc, std::int32_t lsn) {
  QFrame q{};
  const ImageTrack& t = disc.QTrackAt(lsn);
  q[0] = static_cast<std::uint8_t>(t.control << 4);
  const std::int32_t frame = (lsn + 150) % 100;
  const bool inTrack = lsn >= t.start && lsn < disc.LeadOut();
  if (frame == 25 && !disc.Catalog().empty() && lsn < disc.LeadOut()) PutCatalog(q, disc.Catalog(), lsn);
  else if (frame == 75 && !t.isrc.empty() && inTrack) PutIsrc(q, t.isrc, lsn);
  else PutPosition(q, t, lsn);
  const std::uint16_t crc = static_cast<std::uint16_t>(~QCrc(std::span(q).first(10)));
  q[10] = static_cast<std::uint8_t>(crc >> 8);
  q[11] = static_cast<std::uint8_t>(crc);
  return q;
}

bool PFlagAt(const CueImage& disc, std::int32_t lsn) { return lsn < disc.QTrackAt(lsn).start; }

std::size_t SubChannelBytes(std::uint8_t selection) {
  switch (selection) {
    case 0: return 0;
    case 1: case 4: return 96;
    case 2: return 16;
    default: return 0;
  }
}

void FillSubChannel(const CueImage& disc, std::int32_t lsn, std::uint8_t selection, std::span<std::uint8_t> out) {
  std::memset(out.data(), 0, out.size());
  const bool p = PFlagAt(disc, lsn);
  if (selection == 2) {  // formatted Q: the frame and its CRC, P in bit 7 of the last byte
    const QFrame q = QFrameAt(disc, lsn);
    std::copy(q.begin(), q.end(), out.begin());
    out[15] = p ? 0x80 : 0x00;
  } else if (selection == 1) {  // raw P-W: bit 7 of each of the 96 bytes is P, bit 6 is Q
    const QFrame q = QFrameAt(disc, lsn);
    for (std::size_t i = 0; i < 96; ++i)
      out[i] = static_cast<std::uint8_t>((p ? 0x80 : 0) | (q[i / 8] >> (7 - i % 8) & 1) << 6);
  }
  // R-W (4): none on this disc.
}

}  // namespace emulated_drive
