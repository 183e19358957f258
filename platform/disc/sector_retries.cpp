#include "platform/disc/sector_retries.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

namespace disc {
namespace {

// The most neighbours of a failing sector retried in its rounds: a longer run of damage is
// retried in runs of this many.
constexpr std::int32_t kRunSectors = 64;
// Sectors on either side of the ones retried that no read elsewhere reads: a drive's read-ahead
// may hold them with the retried ones.
constexpr std::int64_t kAvoidedAround = 64;
// The most a read elsewhere reads: more than the caches of drives keep (2 MiB and more).
constexpr std::uint32_t kMostElsewhere = 1024;

// Whether a failure is the medium's, which another attempt may overcome.
bool Retryable(DriveStatus status) {
  switch (status.error()) {
    case DriveError::kCrcError:
    case DriveError::kSeekError:
    case DriveError::kReadFault:
    case DriveError::kGeneralFailure: return true;
    default: return false;
  }
}

// How far the drive reads elsewhere before attempt `attempt` (2, 3, ...): nothing before the
// second (a send that failed once reads again at once), then 64 sectors, growing fourfold to the
// most, so that a drive without a cache loses little and one with a large cache is outrun.
std::uint32_t ElsewhereBefore(std::uint32_t attempt) {
  if (attempt < 3) return 0;
  const std::uint32_t steps = std::min<std::uint32_t>(attempt - 3, 8);
  return std::min<std::uint32_t>(64u << (2 * steps), kMostElsewhere);
}

std::span<std::uint8_t> SectorOf(std::span<std::uint8_t> out, std::int64_t index) {
  return out.subspan(static_cast<std::size_t>(index) * kRawSectorBytes, kRawSectorBytes);
}

}  // namespace

platform::Result<std::uint32_t> ParseSectorAttempts(std::string_view text) {
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < 1 || n > kMaxSectorAttempts)
    return platform::Failure{"not a whole number of attempts from 1 to " + std::to_string(kMaxSectorAttempts) + ": " +
                             std::string(text)};
  return n;
}

RetryingDisc::RetryingDisc(std::unique_ptr<Disc> disc, RetrySettings settings, std::shared_ptr<SectorTroubles> troubles)
    : DiscWrapper(std::move(disc)), settings_(settings), troubles_(std::move(troubles)) {}

DriveStatus RetryingDisc::ReadSectors(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) {
  if (count == 0 || out.size() < std::size_t{count} * kRawSectorBytes) return wrapped().ReadSectors(first, count, out);
  return ReadSpan(first, first + static_cast<std::int32_t>(count), out);
}

DriveStatus RetryingDisc::ReadSpan(std::int32_t first, std::int32_t end, std::span<std::uint8_t> out) {
  std::int32_t pos = first;
  while (pos < end) {
    if (FillKnown(pos, SectorOf(out, pos - first))) {
      ++pos;
      continue;
    }
    std::int32_t stop = pos;
    while (stop < end && !Known(stop)) ++stop;
    const auto count = static_cast<std::uint32_t>(stop - pos);
    const std::span<std::uint8_t> part = out.subspan(static_cast<std::size_t>(pos - first) * kRawSectorBytes,
                                                     std::size_t{count} * kRawSectorBytes);
    DriveStatus status = wrapped().ReadSectors(pos, count, part);
    if (status.ok()) {
      pos = stop;
      continue;
    }
    if (!Retryable(status)) return status;
    std::int32_t bad = pos;
    if (status.sectorKnown() && status.failedSector() >= pos && status.failedSector() < stop) {
      bad = status.failedSector();
    } else if (count > 1) {
      // The drive did not say which sector failed: the first one alone tells whether it is it.
      const DriveStatus alone = wrapped().ReadSectors(pos, 1, SectorOf(part, 0));
      ++troubles_->retryReads;
      if (alone.ok()) {
        ++pos;
        continue;
      }
      if (!Retryable(alone)) return alone;
      status = alone;
    }
    if (bad > pos) {
      if (const DriveStatus before = ReadSpan(pos, bad, part); !before.ok()) return before;
    }
    if (const DriveStatus recovered = Recover(bad, stop, status); !recovered.ok()) return recovered;
    pos = bad;  // known now: filled in the next round, the rest read on
  }
  return DriveStatus::Ok();
}

DriveStatus RetryingDisc::Recover(std::int32_t bad, std::int32_t end, DriveStatus failure) {
  std::vector<std::uint8_t> one(kRawSectorBytes);
  std::vector<std::int32_t> pending{bad};
  // The neighbours that fail their first read too share the rounds.
  for (std::int32_t s = bad + 1; s < end && s - bad < kRunSectors && !Known(s); ++s) {
    const DriveStatus first = wrapped().ReadSectors(s, 1, one);
    ++troubles_->retryReads;
    if (first.ok() || !Retryable(first)) break;
    pending.push_back(s);
  }
  for (std::uint32_t attempt = 2; attempt <= settings_.attempts && !pending.empty(); ++attempt) {
    ReadElsewhere(bad, ElsewhereBefore(attempt));
    std::vector<std::int32_t> still;
    for (const std::int32_t s : pending) {
      const DriveStatus status = wrapped().ReadSectors(s, 1, one);
      ++troubles_->retryReads;
      if (status.ok()) {
        Keep(s, one);
        troubles_->recovered.insert(std::upper_bound(troubles_->recovered.begin(), troubles_->recovered.end(), s), s);
      } else {
        still.push_back(s);
      }
    }
    pending = std::move(still);
  }
  for (const std::int32_t s : pending) {
    auto& unreadable = troubles_->unreadable;
    if (!std::binary_search(unreadable.begin(), unreadable.end(), s))
      unreadable.insert(std::upper_bound(unreadable.begin(), unreadable.end(), s), s);
    if (settings_.keepGoing) silent_.insert(s);
  }
  if (!pending.empty() && !settings_.keepGoing) return DriveStatus(failure.error(), pending.front());
  return DriveStatus::Ok();
}

void RetryingDisc::ReadElsewhere(std::int32_t near, std::uint32_t sectors) {
  if (sectors == 0) return;
  if (!leadOut_) {
    TableOfContents toc;
    leadOut_ = wrapped().ReadToc(toc).ok() ? toc.leadOut : 0;
  }
  // Anywhere on the disc but around the sectors retried, read on from where the last read
  // elsewhere ended, so that every read brings the cache sectors it does not hold yet.
  const std::int64_t avoidFrom = std::int64_t{near} - kAvoidedAround;
  const std::int64_t avoidTo = std::int64_t{near} + kRunSectors + kAvoidedAround;
  std::int64_t left = sectors;
  for (std::int64_t tried = 0; left > 0 && tried <= *leadOut_; ) {
    if (elsewhere_ < 0 || elsewhere_ >= *leadOut_) elsewhere_ = 0;
    if (elsewhere_ >= avoidFrom && elsewhere_ < avoidTo) {
      tried += avoidTo - elsewhere_;
      elsewhere_ = avoidTo;
      continue;
    }
    std::int64_t count = std::min<std::int64_t>(left, *leadOut_ - elsewhere_);
    if (elsewhere_ < avoidFrom) count = std::min(count, avoidFrom - elsewhere_);
    scratch_.resize(static_cast<std::size_t>(count) * kRawSectorBytes);
    const DriveStatus status =
        wrapped().ReadSectors(static_cast<std::int32_t>(elsewhere_), static_cast<std::uint32_t>(count), scratch_);
    ++troubles_->retryReads;
    // A read that fails brought nothing; the next goes on past the sector that failed it.
    std::int64_t advanced = count;
    if (!status.ok() && status.sectorKnown() && status.failedSector() >= elsewhere_ &&
        status.failedSector() < elsewhere_ + count)
      advanced = status.failedSector() + 1 - elsewhere_;
    if (status.ok()) left -= count;
    elsewhere_ += advanced;
    tried += advanced;
  }
}

bool RetryingDisc::FillKnown(std::int32_t lsn, std::span<std::uint8_t> out) const {
  if (const auto kept = kept_.find(lsn); kept != kept_.end()) {
    std::copy(kept->second.begin(), kept->second.end(), out.begin());
    return true;
  }
  if (silent_.count(lsn) == 0) return false;
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  return true;
}

void RetryingDisc::Keep(std::int32_t lsn, std::span<const std::uint8_t> bytes) {
  kept_[lsn].assign(bytes.begin(), bytes.end());
}

std::unique_ptr<Disc> WrapInRetries(std::unique_ptr<Disc> disc, RetrySettings settings,
                                    std::shared_ptr<SectorTroubles> troubles) {
  if (!disc) return disc;
  return std::make_unique<RetryingDisc>(std::move(disc), settings, std::move(troubles));
}

}  // namespace disc
