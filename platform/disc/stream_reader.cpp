#include "platform/disc/stream_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace disc {
namespace {

constexpr std::int64_t kSectorBytes = kRawSectorBytes;

// One sector; zeros where the disc has no such sector.
DriveStatus ReadOrZero(Disc& disc, std::int64_t sector, std::span<std::uint8_t> out) {
  DriveStatus status = DriveError::kSectorNotFound;
  if (sector >= std::numeric_limits<std::int32_t>::min() && sector <= std::numeric_limits<std::int32_t>::max())
    status = disc.ReadSectors(static_cast<std::int32_t>(sector), 1, out);
  if (status == DriveError::kSectorNotFound) {
    std::memset(out.data(), 0, kRawSectorBytes);
    return DriveStatus::Ok();
  }
  return status;
}

// The pointers of `bytes` bytes from byte `from` of a read whose pointers are `given`.
void MovePointers(std::span<const std::uint8_t> given, std::int64_t from, std::int64_t bytes, std::vector<std::uint8_t>& out) {
  out.assign(static_cast<std::size_t>(bytes / 8), 0);
  if (from % 8 == 0) {  // whole pointer bytes
    std::memcpy(out.data(), given.data() + from / 8, out.size());
    return;
  }
  if (std::all_of(given.begin(), given.end(), [](std::uint8_t b) { return b == 0; })) return;
  for (std::int64_t k = 0; k < bytes; ++k) {
    const std::int64_t at = from + k;
    if ((given[static_cast<std::size_t>(at / 8)] >> (7 - at % 8)) & 1)
      out[static_cast<std::size_t>(k / 8)] |= static_cast<std::uint8_t>(0x80 >> (k % 8));
  }
}

}  // namespace

Placement PlaceRead(std::int32_t first, std::uint32_t count, std::int64_t displacement) {
  const std::int64_t begin = static_cast<std::int64_t>(first) * kSectorBytes - displacement;
  std::int64_t s0 = begin / kSectorBytes;
  if (begin % kSectorBytes < 0) --s0;  // round toward minus infinity
  const std::int64_t skip = begin - s0 * kSectorBytes;
  const std::int64_t bytes = static_cast<std::int64_t>(count) * kSectorBytes;
  return {s0, skip, s0 + (skip + bytes - 1) / kSectorBytes};
}

DriveStatus StreamReader::Read(Disc& disc, std::int32_t first, std::uint32_t count, std::int64_t displacement,
                               std::span<std::uint8_t> out) {
  const std::int64_t bytes = static_cast<std::int64_t>(count) * kSectorBytes;
  pointers_.clear();
  if (out.size() < static_cast<std::size_t>(bytes)) return DriveError::kGeneralFailure;
  if (count == 0) return disc.ReadSectors(first, 0, out);

  const Placement at = PlaceRead(first, count, displacement);
  const std::int64_t askedLast = static_cast<std::int64_t>(first) + count - 1;

  // The usual case: one read that covers both the asked sectors (so that they are known to be on
  // the disc) and the sectors the shifted data comes from.
  const std::int64_t lo = std::min<std::int64_t>(at.s0, first);
  const std::int64_t hi = std::max(at.s1, askedLast);
  if (lo >= std::numeric_limits<std::int32_t>::min() && hi <= std::numeric_limits<std::int32_t>::max()) {
    // An image reads the shifted bytes straight into place.
    const std::optional<DriveStatus> inPlace =
        disc.ReadSectorBytes(static_cast<std::int32_t>(lo), static_cast<std::uint32_t>(hi - lo + 1),
                             static_cast<std::uint32_t>((at.s0 - lo) * kSectorBytes + at.skip),
                             out.first(static_cast<std::size_t>(bytes)));
    if (inPlace) {
      if (inPlace->ok()) return *inPlace;
    } else {
      const std::span<std::uint8_t> span = Scratch(static_cast<std::size_t>((hi - lo + 1) * kSectorBytes));
      if (disc.ReadSectors(static_cast<std::int32_t>(lo), static_cast<std::uint32_t>(hi - lo + 1), span).ok()) {
        const std::int64_t from = (at.s0 - lo) * kSectorBytes + at.skip;
        std::memcpy(out.data(), span.data() + from, static_cast<std::size_t>(bytes));
        const std::span<const std::uint8_t> given = disc.LastC2Pointers();
        if (given.size() == span.size() / 8) MovePointers(given, from, bytes, pointers_);
        return DriveStatus::Ok();
      }
    }
  }
  return ReadNearTheEdges(disc, first, count, at, out);
}

// Near the disc's ends: the asked sectors must read as on an exact drive; sectors that only the
// shift reaches and that the disc does not have read as zeros.
DriveStatus StreamReader::ReadNearTheEdges(Disc& disc, std::int32_t first, std::uint32_t count, const Placement& at,
                                           std::span<std::uint8_t> out) {
  const std::int64_t bytes = static_cast<std::int64_t>(count) * kSectorBytes;
  const std::int64_t askedLast = static_cast<std::int64_t>(first) + count - 1;
  const std::span<std::uint8_t> asked = Scratch(static_cast<std::size_t>(bytes));
  if (DriveStatus status = disc.ReadSectors(first, count, asked); !status.ok()) return status;
  std::vector<std::uint8_t> sector(kRawSectorBytes);
  std::int64_t written = 0;
  for (std::int64_t s = at.s0; s <= at.s1; ++s) {
    const std::int64_t from = s == at.s0 ? at.skip : 0;
    const std::int64_t take = std::min(kSectorBytes - from, bytes - written);
    const std::uint8_t* source;
    if (s >= first && s <= askedLast) {
      source = asked.data() + (s - first) * kSectorBytes;
    } else {
      if (DriveStatus status = ReadOrZero(disc, s, sector); !status.ok()) return status;
      source = sector.data();
    }
    std::memcpy(out.data() + written, source + from, static_cast<std::size_t>(take));
    written += take;
  }
  return DriveStatus::Ok();
}

// The first `bytes` of the scratch buffer. It grows to exactly the largest read so far, never
// to twice that, and is not cleared again for smaller reads.
std::span<std::uint8_t> StreamReader::Scratch(std::size_t bytes) {
  if (scratch_.size() < bytes) {
    scratch_.reserve(bytes);
    scratch_.resize(bytes);
  }
  return std::span<std::uint8_t>(scratch_).first(bytes);
}

}  // namespace disc
