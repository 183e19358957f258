#include "platform/disc/command_joiner.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace disc {
namespace {

constexpr std::int64_t kSector = kRawSectorBytes;
constexpr std::int64_t kStep = 4;            // one stereo sample
constexpr std::int64_t kLeastOverlap = 128;  // the fewest bytes a join compares
constexpr std::int64_t kHeadBytes = 1024;    // the bytes of a run's start that a proof looks for
constexpr std::size_t kHeadSearchBytes = 20 * kRawSectorBytes;  // how far past silence it looks
constexpr std::int32_t kLadder[] = {0, -1, 1, 2, -2, -3, 3, 4};
constexpr int kLadderRounds = 4;
// The readings of a run's first command at most: where no later command joins it, it may have
// slipped, and the same request read again lands elsewhere.
constexpr int kFirstReadings = 3;
// The proof reads start kProofLead to kProofLead + kProofLeads - 1 sectors before the run (far
// enough that a read wandering a sector's width later still holds the run's first bytes), read
// kProofReach sectors past the one the bytes they look for start in, and stop at a cap.
constexpr std::int32_t kProofLead = 2;
constexpr std::int32_t kProofLeads = 4;
constexpr std::int32_t kProofReach = 3;
constexpr int kMostProofReads = 8000;
// Proof reads that fail or hold no sign of the run's start: beyond this many, and one in eight
// of those that do, the reads so far are what the estimate has.
constexpr int kProofMisses = 8;
// The reads from a run's first sector that a run next to a sector that never reads is given to
// find one that began in place, or nearly.
constexpr int kAfterDamageReads = 16;


// What to ask for after the host refused n sectors: half as many, but two (the fewest that can
// overlap) before one.
std::uint32_t Fewer(std::uint32_t n) { return n > 2 ? std::max(2u, n / 2) : 1; }

std::int64_t FloorSector(std::int64_t byte) { return byte >= 0 ? byte / kSector : -((-byte + kSector - 1) / kSector); }

constexpr std::size_t kPointerBytes = kRawSectorBytes / 8;

// One flag a byte (1 where its bit is set) from C2 pointers, a bit a byte, the first in bit 7.
std::vector<std::uint8_t> Unpack(std::span<const std::uint8_t> pointers) {
  std::vector<std::uint8_t> flags(pointers.size() * 8);
  for (std::size_t i = 0; i < flags.size(); ++i) flags[i] = (pointers[i / 8] >> (7 - i % 8)) & 1;
  return flags;
}

// The C2 pointers of flags one a byte (whole sectors of them); none for none.
std::vector<std::uint8_t> Pack(std::span<const std::uint8_t> flags) {
  std::vector<std::uint8_t> pointers(flags.size() / 8, 0);
  for (std::size_t i = 0; i < pointers.size() * 8; ++i)
    if (flags[i]) pointers[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  return pointers;
}

// Appends bytes [from, to) of `read` (to its end by default) to the stream with their flags:
// zeros for a read that gave none, and for the stream's earlier bytes when the first flags come.
void AppendBytes(JoinedStream& stream, const CommandJoiner::CommandRead& read, std::size_t from,
                 std::size_t to = static_cast<std::size_t>(-1)) {
  to = std::min(to, read.bytes.size());
  from = std::min(from, to);
  const bool flagged = !stream.flags.empty() || !read.flags.empty();
  if (flagged) stream.flags.resize(stream.bytes.size(), 0);
  stream.bytes.insert(stream.bytes.end(), read.bytes.begin() + static_cast<std::ptrdiff_t>(from),
                      read.bytes.begin() + static_cast<std::ptrdiff_t>(to));
  if (!flagged) return;
  if (read.flags.empty()) stream.flags.resize(stream.bytes.size(), 0);
  else stream.flags.insert(stream.flags.end(), read.flags.begin() + static_cast<std::ptrdiff_t>(from),
                           read.flags.begin() + static_cast<std::ptrdiff_t>(to));
}

}  // namespace

std::optional<std::int64_t> FindJoin(std::span<const std::uint8_t> read, std::span<const std::uint8_t> tail,
                                      std::int64_t q0, std::int64_t reach) {
  const auto size = static_cast<std::int64_t>(read.size());
  const auto tailSize = static_cast<std::int64_t>(tail.size());
  const auto joinsAt = [&](std::int64_t q) {
    if (q <= 0 || q >= size) return false;  // a join must leave new bytes
    const std::int64_t n = std::min({q, tailSize, kSector});
    if (n < std::min(kLeastOverlap, tailSize)) return false;
    return std::memcmp(read.data() + (q - n), tail.data() + (tailSize - n), static_cast<std::size_t>(n)) == 0;
  };
  for (std::int64_t k = 0; k <= reach; k += kStep) {
    if (joinsAt(q0 + k)) return q0 + k;
    if (k > 0 && joinsAt(q0 - k)) return q0 - k;
  }
  return std::nullopt;
}

void CommandJoiner::TakePointers(std::uint32_t count) {
  const std::span<const std::uint8_t> pointers = pointers_ ? pointers_() : std::span<const std::uint8_t>();
  if (pointers.size() == std::size_t{count} * kPointerBytes) c2_.assign(pointers.begin(), pointers.end());
  else c2_.clear();
}

DriveStatus CommandJoiner::Send(std::int32_t first, std::uint32_t count, CommandRead& out) {
  for (;;) {
    const std::uint32_t n = std::min(count, habits_.maxSectors);
    out.bytes.resize(static_cast<std::size_t>(n) * kRawSectorBytes);
    out.flags.clear();
    ++commands_;
    const DriveStatus status = send_(first, n, out.bytes);
    if (status.ok() && pointers_) {
      const std::span<const std::uint8_t> pointers = pointers_();
      if (pointers.size() == std::size_t{n} * kPointerBytes) out.flags = Unpack(pointers);
    }
    if (status.ok() || status.error() != DriveError::kBadRequestLength) return status;
    if (n <= 1) return DriveError::kReadFault;
    habits_.maxSectors = Fewer(n);  // the host takes fewer a command: from now on, so many
  }
}

bool CommandJoiner::Append(JoinedStream& joined, const CommandRead& read, std::int32_t at, std::int64_t reach) {
  const std::int64_t q0 = joined.NominalEnd() - std::int64_t{at} * kSector;
  const std::optional<std::int64_t> q = FindJoin(read.bytes, joined.bytes, q0, reach);
  if (!q) return false;
  if ((*q - q0) % kSector != 0) habits_.wanders = true;
  AppendBytes(joined, read, static_cast<std::size_t>(*q));
  return true;
}

DriveStatus CommandJoiner::Extend(JoinedStream& joined, std::int64_t target, bool* lost) {
  CommandRead read;
  while (joined.NominalEnd() < target) {
    const std::int64_t end = joined.NominalEnd();
    if (habits_.maxSectors < 2) {
      // One sector a command leaves nothing to overlap: the next sector as the drive gives it.
      const std::int64_t sector = FloorSector(end);
      if (sector >= end_) break;
      if (const DriveStatus status = Send(static_cast<std::int32_t>(sector), 1, read); !status.ok()) return status;
      AppendBytes(joined, read, static_cast<std::size_t>(end - sector * kSector));
      continue;
    }
    const std::int64_t base = FloorSector(end) - 1;  // one sector before where the data ends
    bool bJoined = false, bSent = false;
    for (int round = 0; round < kLadderRounds && !bJoined; ++round) {
      for (const std::int32_t d : kLadder) {
        const std::int64_t at = base + d;
        // Up to the sector that holds the target's last byte, as an exact drive needs them, and
        // at least a sector past the data's end, for a drive that lands early.
        const std::int64_t wanted = std::min<std::int64_t>(std::max(FloorSector(target + kSector - 1), base + 3) - at, end_ - at);
        if (at < 0 || wanted < 2) continue;
        const DriveStatus status = Send(static_cast<std::int32_t>(at), static_cast<std::uint32_t>(wanted), read);
        // A displaced re-read may reach sectors the run does not need (a data track before it):
        // only a failure of the sectors asked for ends the run.
        if (!status.ok() && d == 0) return status;
        if (!status.ok()) continue;
        bSent = true;
        if (Append(joined, read, static_cast<std::int32_t>(at), kSector)) {
          bJoined = true;
          break;
        }
      }
    }
    if (!bSent) break;  // at the lead-out: nothing more can be asked for
    if (!bJoined) {
      if (lost) *lost = true;
      return DriveError::kReadFault;
    }
  }
  // Past the lead-out a drive gives zeros, as it does for the bytes a displacement takes from there.
  if (joined.NominalEnd() < target) {
    joined.bytes.resize(static_cast<std::size_t>(target - joined.nominalFirst * kSector), 0);
    if (!joined.flags.empty()) joined.flags.resize(joined.bytes.size(), 0);
  }
  return DriveStatus::Ok();
}

DriveStatus CommandJoiner::Read(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) {
  const std::size_t bytes = static_cast<std::size_t>(count) * kRawSectorBytes;
  c2_.clear();
  while (count > 0 && count <= habits_.maxSectors) {
    ++commands_;
    const DriveStatus status = send_(first, count, out.first(bytes));
    if (status.ok()) TakePointers(count);
    if (status.ok() || status.error() != DriveError::kBadRequestLength) return status;
    if (count <= 1) return DriveError::kReadFault;
    habits_.maxSectors = Fewer(count);
  }
  if (count == 0) return DriveStatus::Ok();
  JoinedStream joined;
  if (const DriveStatus status = JoinOntoFirst(joined, first, count); !status.ok()) return status;
  std::memcpy(out.data(), joined.bytes.data(), bytes);
  if (!joined.flags.empty()) c2_ = Pack(std::span(joined.flags).first(bytes));
  return DriveStatus::Ok();
}

DriveStatus CommandJoiner::JoinOntoFirst(JoinedStream& joined, std::int32_t first, std::uint32_t count) {
  CommandRead read, again;
  if (const DriveStatus status = Send(first, count, read); !status.ok()) return status;
  for (int reading = 1;; ++reading) {
    joined = JoinedStream{first, {}, {}};
    AppendBytes(joined, read, 0);
    bool bLost = false;
    const DriveStatus status = Extend(joined, (std::int64_t{first} + count) * kSector, &bLost);
    // Lost later than at the first command, or read as often as it may be: the run fails.
    if (status.ok() || !bLost || joined.bytes.size() > read.bytes.size() || reading == kFirstReadings) return status;
    if (const DriveStatus resent = Send(first, count, again); !resent.ok()) return resent;
    if (again.bytes == read.bytes) return status;  // it lands where it did: it stands, and nothing joins it
    std::swap(read, again);
  }
}

std::optional<std::int64_t> CommandJoiner::Relative(const std::vector<std::uint8_t>& read, std::int32_t at,
                                                    std::span<const std::uint8_t> head, std::int64_t headAt,
                                                    std::int32_t first) {
  const std::int64_t p0 = (std::int64_t{first} - at) * kSector + headAt;  // where an undisplaced drive puts it
  const auto size = static_cast<std::int64_t>(read.size());
  const auto headSize = static_cast<std::int64_t>(head.size());
  const auto startsAt = [&](std::int64_t p) {
    if (p < 0 || p >= size) return false;
    const std::int64_t n = std::min(headSize, size - p);
    return n >= std::min(kLeastOverlap * 2, headSize) && std::memcmp(read.data() + p, head.data(), static_cast<std::size_t>(n)) == 0;
  };
  for (std::int64_t k = 0; k <= std::max(p0, size - p0); k += kStep) {
    if (startsAt(p0 + k)) return -k;
    if (k > 0 && startsAt(p0 - k)) return k;
  }
  return std::nullopt;
}

namespace {

// Keeps the stream's last sectors (the most a read that continues it can start before its end),
// of `bytes` from sector nominalFirst on, with their C2 pointers (none, or a sector's for each).
void KeepTail(JoinedStream& stream, std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> pointers,
              std::int64_t nominalFirst) {
  constexpr std::int64_t kKept = 16;
  const std::int64_t sectors = static_cast<std::int64_t>(bytes.size()) / kSector;
  const std::int64_t drop = std::max<std::int64_t>(0, sectors - kKept);
  stream.nominalFirst = nominalFirst + drop;
  stream.bytes.assign(bytes.begin() + drop * kSector, bytes.end());
  if (pointers.empty()) stream.flags.clear();
  else stream.flags = Unpack(pointers.subspan(static_cast<std::size_t>(drop) * kPointerBytes));
}

// Whether a read as asked from sector `first` (into out) continues the stream where an exact
// drive's would: every byte it holds before the stream's end is the stream's own.
bool ContinuesInPlace(const JoinedStream& stream, std::int32_t first, std::span<const std::uint8_t> out) {
  const std::int64_t overlap = stream.NominalEnd() - std::int64_t{first} * kSector;
  const std::int64_t from = std::int64_t{first} * kSector - stream.nominalFirst * kSector;
  return overlap >= kLeastOverlap && overlap < static_cast<std::int64_t>(out.size()) &&
         std::memcmp(out.data(), stream.bytes.data() + from, static_cast<std::size_t>(overlap)) == 0;
}

}  // namespace

DriveStatus CommandJoiner::ReadContinuing(JoinedStream& stream, std::int32_t first, std::uint32_t count,
                                          std::span<std::uint8_t> out) {
  const std::int64_t end = (std::int64_t{first} + count) * kSector;
  const std::size_t bytes = static_cast<std::size_t>(count) * kRawSectorBytes;
  c2_.clear();
  if (count <= habits_.maxSectors) {
    // The read as asked, straight into out: where the drive kept its place, it is the stream.
    ++commands_;
    const DriveStatus status = send_(first, count, out.first(bytes));
    if (!status.ok() && status.error() != DriveError::kBadRequestLength) return status;
    if (status.ok()) TakePointers(count);
    if (status.ok() && ContinuesInPlace(stream, first, out.first(bytes))) {
      KeepTail(stream, out.first(bytes), c2_, first);
      return DriveStatus::Ok();
    }
    if (status.ok()) Append(stream, CommandRead{{out.begin(), out.begin() + static_cast<std::ptrdiff_t>(bytes)}, Unpack(c2_)}, first, kSector);
    else if (count > 1) habits_.maxSectors = Fewer(count);
  }
  if (const DriveStatus status = Extend(stream, end); !status.ok()) return status;
  const std::size_t from = static_cast<std::size_t>(std::int64_t{first} * kSector - stream.nominalFirst * kSector);
  std::memcpy(out.data(), stream.bytes.data() + from, bytes);
  // The stream is kept up to the read's end: a later read continues from there.
  const std::vector<std::uint8_t> upTo(stream.bytes.begin(), stream.bytes.begin() + static_cast<std::ptrdiff_t>(from + bytes));
  const std::vector<std::uint8_t> pointers = stream.flags.empty() ? std::vector<std::uint8_t>() : Pack(std::span(stream.flags).first(from + bytes));
  c2_.assign(pointers.begin() + static_cast<std::ptrdiff_t>(std::min(pointers.size(), from / 8)), pointers.end());
  KeepTail(stream, upTo, pointers, stream.nominalFirst);
  return DriveStatus::Ok();
}

// Where the first bytes of a run read into `out` (count sectors from `first`) that are not silence
// begin, at least far enough in that reads from kProofLead sectors earlier reach them at the
// disc's start too.
std::size_t HeadOf(std::span<const std::uint8_t> out, std::int32_t first) {
  const std::size_t bytes = out.size();
  std::size_t headAt = first < kProofLead ? static_cast<std::size_t>(kProofLead - first) * kRawSectorBytes : 0;
  headAt = std::min(headAt, bytes > kHeadBytes ? bytes - kHeadBytes : 0);
  const std::size_t limit = std::min<std::size_t>(bytes, headAt + kHeadSearchBytes);
  while (headAt + kHeadBytes < limit && std::memcmp(out.data() + headAt, out.data() + headAt + kStep, kHeadBytes - kStep) == 0)
    headAt += kStep;
  return headAt;
}

DriveStatus CommandJoiner::ReadProvingStart(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out,
                                            JoinedStream& stream) {
  const std::size_t bytes = static_cast<std::size_t>(count) * kRawSectorBytes;
  stream = JoinedStream{first, {}, {}};
  blocked_.reset();
  if (const DriveStatus status = Read(first, count, out); !status.ok() || count == 0) {
    // A first read that fails on the sector before the run began early, into a sector that
    // never reads.
    if (habits_.wanders && status.sectorKnown() && status.failedSector() < first && status.failedSector() >= first - 2)
      return ReadAfterDamage(status.failedSector(), first, count, out, stream);
    return status;
  }
  const std::vector<std::uint8_t> firstPointers = c2_;
  std::optional<ProofRead> lowest;
  const std::int64_t centre = ProveStart(first, out.first(bytes), lowest);
  if (blocked_ && habits_.wanders) return ReadAfterDamage(*blocked_, first, count, out, stream);
  if (centre == 0) {  // the first read starts where it should
    KeepTail(stream, out.first(bytes), c2_, first);
    return DriveStatus::Ok();
  }
  // The first read's byte `shift` is the run's first: the run from there, or where the first
  // read began late, its first bytes from the lowest proof read (which began early) and the first
  // read after them.
  const std::int64_t shift = centre * kStep;
  JoinedStream joined{first, {}, {}};
  const CommandRead firstRead{{out.begin(), out.begin() + static_cast<std::ptrdiff_t>(bytes)}, Unpack(firstPointers)};
  if (shift > 0 && shift < static_cast<std::int64_t>(bytes)) {
    AppendBytes(joined, firstRead, static_cast<std::size_t>(shift));
  } else if (!lowest || !StartFromProof(joined, *lowest, shift, firstRead)) {
    KeepTail(stream, out.first(bytes), c2_, first);  // no read holds the true start: keep the first
    return DriveStatus::Ok();
  }
  if (const DriveStatus status = Extend(joined, (std::int64_t{first} + count) * kSector); !status.ok()) return status;
  std::memcpy(out.data(), joined.bytes.data(), bytes);
  c2_ = joined.flags.empty() ? std::vector<std::uint8_t>() : Pack(std::span(joined.flags).first(bytes));
  KeepTail(stream, out.first(bytes), c2_, first);
  return DriveStatus::Ok();
}

std::int64_t CommandJoiner::ProveStart(std::int32_t first, std::span<const std::uint8_t> firstRead, std::optional<ProofRead>& lowest) {
  const std::size_t headAt = HeadOf(firstRead, first);
  const std::span<const std::uint8_t> head = firstRead.subspan(headAt, std::min<std::size_t>(firstRead.size() - headAt, kHeadBytes));
  const std::int64_t reach = static_cast<std::int64_t>(headAt) / kSector + 1 + kProofReach;
  StartEstimate estimate(habits_);
  CommandRead read;
  int found = 0, missed = 0;
  // A sector that fails a proof read is kept out of the later ones: before the run they start
  // two after it, so that no displacement carries them into it, past its start they end before
  // it. Where that leaves nothing before the run, the run is blocked.
  std::int32_t after = 0;
  std::int64_t before = end_;
  for (int i = 0; i < kMostProofReads && !estimate.Settled() && missed <= kProofMisses + found / 8; ++i) {
    const std::int32_t at = std::max<std::int32_t>(after, first - kProofLead - i % kProofLeads);
    if (after > 0 && at >= first) {
      blocked_ = after - 2;
      break;
    }
    if (before <= first) break;
    const std::int64_t wanted = std::min<std::int64_t>(std::int64_t{first} - at + reach, before - at);
    std::optional<std::int64_t> relative;
    const DriveStatus status = wanted >= 1 ? Send(at, static_cast<std::uint32_t>(wanted), read) : DriveError::kSectorNotFound;
    if (status.ok()) relative = Relative(read.bytes, at, head, static_cast<std::int64_t>(headAt), first);
    else if (status.sectorKnown() && status.failedSector() >= at && status.failedSector() < first) after = status.failedSector() + 2;
    else if (status.sectorKnown() && status.failedSector() >= first) before = std::min<std::int64_t>(before, status.failedSector());
    if (!relative) {
      ++missed;
      continue;
    }
    ++found;
    const std::int64_t place = *relative / kStep;
    estimate.Add(place);
    // The lowest read that is no slip began no later than the true start: its bytes are kept.
    if (estimate.Counted(place) && (!lowest || place <= lowest->relative || !estimate.Counted(lowest->relative))) {
      if (!lowest) lowest.emplace();
      lowest->relative = place;
      lowest->at = at;
      std::swap(lowest->read, read);
    }
  }
  habits_ = estimate.Learned(habits_);
  if (lowest && !estimate.Counted(lowest->relative)) lowest.reset();
  return estimate.Centre();
}

bool CommandJoiner::StartFromProof(JoinedStream& joined, const ProofRead& proof, std::int64_t shift,
                                   const CommandRead& firstRead) {
  // The proof read's byte `from` is the run's first; the first read begins -shift bytes later.
  const std::int64_t from = (std::int64_t{joined.nominalFirst} - proof.at) * kSector - proof.relative * kStep + shift;
  const auto size = static_cast<std::int64_t>(proof.read.bytes.size());
  if (from < 0 || from >= size) return false;
  if (shift >= 0) {  // the first read began early: the proof read holds the run's start
    AppendBytes(joined, proof.read, static_cast<std::size_t>(from));
    return true;
  }
  if (from - shift > size) return false;
  const std::int64_t overlap = std::min(size - (from - shift), static_cast<std::int64_t>(firstRead.bytes.size()));
  if (std::memcmp(proof.read.bytes.data() + (from - shift), firstRead.bytes.data(), static_cast<std::size_t>(overlap)) != 0) return false;
  AppendBytes(joined, proof.read, static_cast<std::size_t>(from), static_cast<std::size_t>(from - shift));
  AppendBytes(joined, firstRead, 0);
  return true;
}

DriveStatus CommandJoiner::ReadAfterDamage(std::int32_t bad, std::int32_t first, std::uint32_t count,
                                           std::span<std::uint8_t> out, JoinedStream& stream) {
  const std::size_t bytes = static_cast<std::size_t>(count) * kRawSectorBytes;
  // The anchor's proof reads start kProofLead to kProofLead + kProofLeads - 1 sectors before it:
  // the nearest two after the bad sector.
  const std::int32_t anchor = bad + 1 + kProofLead + kProofLeads;
  const std::int64_t anchorCount = std::max<std::int64_t>(std::int64_t{first} + count - anchor, 4);
  if (anchor + anchorCount > end_ || anchor - first + 2 > static_cast<std::int64_t>(habits_.maxSectors))
    return Read(first, count, out);  // no room for it: the first read as the drive gives it
  CommandRead proven;
  proven.bytes.resize(static_cast<std::size_t>(anchorCount) * kRawSectorBytes);
  if (const DriveStatus status = ReadProvingStart(anchor, static_cast<std::uint32_t>(anchorCount), proven.bytes, stream);
      !status.ok())
    return status;
  if (!c2_.empty()) proven.flags = Unpack(c2_);
  // Reads from the run's first sector up to a sector into the proven stream, each placed where
  // its bytes meet the stream's first ones; the one that began earliest is kept.
  const std::span<const std::uint8_t> head = std::span(proven.bytes).first(kHeadBytes);
  const auto reach = static_cast<std::uint32_t>(anchor - first + 2);
  std::optional<std::int64_t> late;  // bytes the kept read began after the run's first
  CommandRead read, best;
  for (int i = 0; i < kAfterDamageReads && !(late && *late <= 0); ++i) {
    if (const DriveStatus status = Send(first, reach, read); !status.ok()) {
      // A sector of its own that fails is the run's failure, for its retries.
      if (status.sectorKnown() && status.failedSector() >= first) return status;
      continue;
    }
    const std::optional<std::int64_t> relative = Relative(read.bytes, first, head, 0, anchor);
    if (!relative || (late && *relative >= *late)) continue;
    late = *relative;
    std::swap(best, read);
  }
  const std::int64_t gap = (std::int64_t{anchor} - first) * kSector;
  JoinedStream joined{first, {}, {}};
  const std::int64_t missing = late ? std::clamp<std::int64_t>(*late, 0, gap) : gap;
  if (missing > 0) {
    const CommandRead zeros{std::vector<std::uint8_t>(static_cast<std::size_t>(missing), 0),
                            std::vector<std::uint8_t>(static_cast<std::size_t>(missing), 1)};
    AppendBytes(joined, zeros, 0);
  }
  if (late && missing < gap)
    AppendBytes(joined, best, static_cast<std::size_t>(std::max<std::int64_t>(0, -*late)),
                static_cast<std::size_t>(gap - *late));
  AppendBytes(joined, proven, 0);
  std::memcpy(out.data(), joined.bytes.data(), bytes);
  c2_ = joined.flags.empty() ? std::vector<std::uint8_t>() : Pack(std::span(joined.flags).first(bytes));
  KeepTail(stream, joined.bytes, joined.flags.empty() ? std::vector<std::uint8_t>() : Pack(joined.flags), first);
  return DriveStatus::Ok();
}

}  // namespace disc
