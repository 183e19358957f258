#include "platform/disc/libcdio/subchannel_q.h"

#include <algorithm>
#include <cstdlib>

namespace disc {
namespace {

// Sectors each side of a probed sector whose Q is read with it: a catalog or ISRC frame, or one
// with a wrong CRC, has neighbours that give the position.
constexpr std::int32_t kProbeSpread = 2;
// Reads of one probe's sectors before the channel counts as unreadable there.
constexpr int kProbeReads = 3;

std::optional<int> FromBcd(std::uint8_t b) {
  if ((b >> 4) > 9 || (b & 0x0F) > 9) return std::nullopt;
  return (b >> 4) * 10 + (b & 0x0F);
}

std::uint16_t QCrc(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0;
  for (const std::uint8_t b : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ b << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
  }
  return crc;
}

// Whether the frame's CRC holds.
bool HoldsCrc(std::span<const std::uint8_t> frame) {
  const std::uint16_t crc = static_cast<std::uint16_t>(~QCrc(frame.first(10)));
  return frame[10] == (crc >> 8) && frame[11] == (crc & 0xFF);
}

struct Probed {
  std::int32_t sector = 0;
  bool ofTheTrack = false;  // its Q names the track searched for, or a later one
};

// The position nearest `at` that the Q of the sectors strictly between lo and hi around it
// gives; nullopt when none of those sectors' Q could be read.
std::optional<Probed> Probe(const QReader& read, std::int32_t at, std::int32_t lo, std::int32_t hi,
                            std::uint8_t track) {
  const std::int32_t first = std::max({at - kProbeSpread, lo + 1, 0});
  const std::int32_t last = std::min(at + kProbeSpread, hi - 1);
  if (last < first) return std::nullopt;
  const auto count = static_cast<std::uint32_t>(last - first + 1);
  for (int attempt = 0; attempt < kProbeReads; ++attempt) {
    const std::vector<std::uint8_t> q = read(first, count);
    if (q.size() < count * kFormattedQBytes) continue;
    std::optional<QPosition> best;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::optional<QPosition> p = DecodeQPosition(std::span(q).subspan(i * kFormattedQBytes, kFormattedQBytes));
      if (!p || p->sector <= lo || p->sector >= hi) continue;
      if (!best || std::abs(p->sector - at) < std::abs(best->sector - at)) best = p;
    }
    if (best) return Probed{best->sector, best->track >= track};
    // The one sector left between the two has a catalog or ISRC frame in place of its position.
    // An ISRC is given only in a track (index 1 on), not in a pregap: the sector is the track
    // before's. A catalog frame tells nothing: the sector goes with the next, the pregap (cdrdao
    // counts it with the track before, a sector short where the pregap begins with one).
    if (count == 1 && HoldsCrc(q) && (q[0] & 0x0F) == 3) return Probed{first, false};
    if (count == 1 && HoldsCrc(q) && (q[0] & 0x0F) == 2) return Probed{first, true};
  }
  return std::nullopt;
}

}  // namespace

std::optional<QPosition> DecodeQPosition(std::span<const std::uint8_t> frame) {
  if (frame.size() < 12 || (frame[0] & 0x0F) != 1 || !HoldsCrc(frame)) return std::nullopt;
  const std::optional<int> track = FromBcd(frame[1]), index = FromBcd(frame[2]);
  const std::optional<int> m = FromBcd(frame[7]), s = FromBcd(frame[8]), f = FromBcd(frame[9]);
  if (!track || !index || !m || !s || !f || *s > 59 || *f > 74) return std::nullopt;
  return QPosition{static_cast<std::uint8_t>(frame[0] >> 4), static_cast<std::uint8_t>(*track),
                   static_cast<std::uint8_t>(*index), (*m * 60 + *s) * 75 + *f - 150};
}

std::optional<std::int32_t> FindPregapStart(const QReader& read, std::int32_t before, std::int32_t start,
                                            std::uint8_t track) {
  // lo: a sector before the track; hi: the first known to be of it.
  std::int32_t lo = before, hi = start;
  for (std::int32_t step = 1; start - step > lo; step *= 2) {
    const std::optional<Probed> p = Probe(read, start - step, lo, hi, track);
    if (!p) return std::nullopt;
    if (!p->ofTheTrack) {
      lo = p->sector;
      break;
    }
    hi = p->sector;
  }
  while (hi - lo > 1) {
    const std::optional<Probed> p = Probe(read, lo + (hi - lo) / 2, lo, hi, track);
    if (!p) return std::nullopt;
    (p->ofTheTrack ? hi : lo) = p->sector;
  }
  return hi;
}

std::vector<std::int32_t> FindPregapStarts(const QReader& read, const TableOfContents& toc) {
  std::vector<std::int32_t> starts;
  for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
    const TrackInfo& track = toc.tracks[i];
    std::int32_t before = -1;
    if (i > 0) {
      const TrackInfo& previous = toc.tracks[i - 1];
      before = previous.start;
      if (previous.session != track.session)
        before = std::max(before, SessionLeadOut(toc, previous.start) + kSessionGapSectors - 1);
    }
    const std::optional<std::int32_t> found =
        before < track.start ? FindPregapStart(read, before, track.start, track.number) : std::nullopt;
    starts.push_back(found.value_or(-1));
  }
  return starts;
}

}  // namespace disc
