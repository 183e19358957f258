#include "tests/emulated_drive/sector_reads.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace emulated_drive {
namespace {

constexpr std::int64_t kSector = kRawSectorBytes;

std::int64_t FloorSector(std::int64_t byte) { return byte >= 0 ? byte / kSector : -((-byte + kSector - 1) / kSector); }

// Where this command's data starts, in bytes from the asked sector's first byte.
std::int64_t DrawDisplacement(Drive& drive) {
  const Knobs& knobs = drive.Settings();
  // A read offset of +N (AccurateRip's sign) delivers the stream N samples before the sector.
  std::int64_t bytes = -std::int64_t{knobs.offsetSamples} * 4;
  if (knobs.jitterSamples > 0) {
    const std::int64_t s = knobs.jitterSamples;
    bytes += 4 * (static_cast<std::int64_t>(drive.Random(static_cast<std::uint64_t>(2 * s + 1))) - s);
  }
  if (knobs.slipPpm > 0 && drive.Random(1'000'000) < knobs.slipPpm) {
    const std::int64_t sectors = 1 + static_cast<std::int64_t>(drive.Random(3));
    bytes += (drive.Random(2) == 0 ? sectors : -sectors) * kSector;
  }
  return bytes;
}

// Counts a read of each failing sector from `from` to `to` not counted yet in this command (past
// *counted); the first of them that fails this read, or nothing.
std::optional<std::int32_t> FailingSector(Drive& drive, std::int64_t from, std::int64_t to, std::int64_t& counted) {
  for (std::int64_t s = std::max(from, counted + 1); s <= to; ++s) {
    counted = s;
    bool failing = false, counts = false;
    for (const ErrorRange& e : drive.Settings().errors) counts |= e.first <= s && s <= e.last;
    if (!counts) continue;
    const std::uint32_t reads = drive.CountRead(static_cast<std::int32_t>(s));
    for (const ErrorRange& e : drive.Settings().errors)
      failing |= e.first <= s && s <= e.last && (!e.reads || reads <= *e.reads);
    if (failing) return static_cast<std::int32_t>(s);
  }
  return std::nullopt;
}

// Changes 1 to 8 bytes of the sector's data for each garbled range it takes bytes from (the
// data starts at stream byte `start`), and sets its C2 pointers as the c2 knob says.
void Garble(Drive& drive, std::int64_t start, SectorRead& read) {
  std::vector<bool> changed(kRawSectorBytes, false);
  std::size_t changes = 0;
  for (const auto& [from, to] : drive.Settings().garbles) {
    const std::int64_t lo = std::max<std::int64_t>(from * kSector, start);
    const std::int64_t hi = std::min<std::int64_t>((to + std::int64_t{1}) * kSector, start + kSector);
    if (lo >= hi) continue;
    for (std::uint64_t k = 1 + drive.GarbleRandom(8); k > 0; --k) {
      const std::size_t at = static_cast<std::size_t>(lo - start) + drive.GarbleRandom(static_cast<std::uint64_t>(hi - lo));
      read.main[at] ^= static_cast<std::uint8_t>(1 + drive.GarbleRandom(255));
      if (!changed[at]) ++changes;
      changed[at] = true;
    }
  }
  if (changes == 0) return;
  if (drive.Settings().c2 == C2Pointers::kWrong) {
    // As many pointers, all at bytes that read right.
    std::vector<bool> flagged(kRawSectorBytes, false);
    for (std::size_t n = 0; n < changes;) {
      const std::size_t at = drive.GarbleRandom(kRawSectorBytes);
      if (changed[at] || flagged[at]) continue;
      flagged[at] = true;
      ++n;
    }
    changed.swap(flagged);
  }
  for (std::size_t at = 0; at < kRawSectorBytes; ++at)
    if (changed[at]) read.c2[at / 8] |= static_cast<std::uint8_t>(0x80 >> (at % 8));
}

}  // namespace

void ReadDiscSectors(Drive& drive, CueImage& disc, std::int32_t first, std::uint32_t count,
                     std::vector<SectorRead>& out) {
  out.clear();
  const std::int64_t displacement = DrawDisplacement(drive);
  std::int64_t counted = std::numeric_limits<std::int64_t>::min() + 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::int32_t lsn = first + static_cast<std::int32_t>(i);
    if (const SectorRead* cached = drive.Cached(lsn)) {
      out.push_back(*cached);
      if (cached->failedAt) return;
      continue;
    }
    const std::int64_t start = std::int64_t{lsn} * kSector + displacement;
    SectorRead read;
    read.failedAt = FailingSector(drive, FloorSector(start), FloorSector(start + kSector - 1), counted);
    if (!read.failedAt) {
      read.main.resize(kRawSectorBytes);
      read.c2.assign(kC2Bytes, 0);
      if (!disc.ReadStream(start, read.main)) {
        out.push_back(SectorRead{{}, {}, lsn});  // the image itself failed: not kept
        return;
      }
      Garble(drive, start, read);
    }
    drive.Remember(lsn, read);
    out.push_back(std::move(read));
    if (out.back().failedAt) return;
  }
}

}  // namespace emulated_drive
