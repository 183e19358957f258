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
// Sectors on either side of the suspect ones read from the disc with them, not taken from an
// agreed read: the drive's read reaches the suspect sectors from sectors it reads as before.
constexpr std::int32_t kAgreedMargin = 2;
// Reads elsewhere that fail, with none read, before the disc counts as failing everywhere.
constexpr int kFailuresElsewhere = 3;
// The most a read elsewhere reads: more than the caches of drives keep (2 MiB and more).
constexpr std::uint32_t kMostElsewhere = 1024;
// Reads of a flagged sector, each after the most read elsewhere, that give the same bytes with
// its flags still set: it reads so, and is taken as uncertain.
constexpr std::size_t kAlikeReads = 3;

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

constexpr std::size_t kPointerBytes = kRawSectorBytes / 8;

bool Flagged(std::span<const std::uint8_t> c2, std::size_t at) { return (c2[at / 8] >> (7 - at % 8)) & 1; }

// One read of a sector: its bytes and its C2 pointers (all clear when the drive gave none).
struct SectorRead {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> c2;
};

// Each byte's settled value into out: one two reads agree on, one of them unflagged there.
// Returns whether every byte settled; a byte that did not takes the value most reads gave.
bool Vote(const std::vector<SectorRead>& reads, std::span<std::uint8_t> out) {
  bool settled = true;
  for (std::size_t at = 0; at < kRawSectorBytes; ++at) {
    std::size_t best = 0, bestVotes = 0;
    bool found = false;
    for (std::size_t i = 0; i < reads.size() && !found; ++i) {
      std::size_t votes = 0;
      bool clear = false;
      for (const SectorRead& r : reads)
        if (r.bytes[at] == reads[i].bytes[at]) ++votes, clear = clear || !Flagged(r.c2, at);
      if (votes >= 2 && clear) found = true, best = i;
      else if (votes > bestVotes) bestVotes = votes, best = i;
    }
    out[at] = reads[best].bytes[at];
    settled = settled && found;
  }
  return settled;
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

platform::Result<std::vector<SectorSpan>> ParseSectorSpans(std::string_view text) {
  std::vector<SectorSpan> spans;
  const platform::Failure bad{"not a list of sectors F-L,F,...: " + std::string(text)};
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    const std::size_t dash = item.find('-', 1);
    SectorSpan span;
    const std::string_view a = item.substr(0, dash), b = dash == std::string_view::npos ? a : item.substr(dash + 1);
    const auto [ea, ca] = std::from_chars(a.data(), a.data() + a.size(), span.first);
    const auto [eb, cb] = std::from_chars(b.data(), b.data() + b.size(), span.last);
    if (a.empty() || b.empty() || ca != std::errc() || cb != std::errc() || ea != a.data() + a.size() ||
        eb != b.data() + b.size() || span.last < span.first)
      return bad;
    spans.push_back(span);
  }
  return spans;
}

platform::Status ParseAgreedRead(std::string_view text, RetrySettings& settings) {
  const std::size_t comma = text.find(',');
  std::int32_t first = 0;
  const std::string_view number = text.substr(0, comma);
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), first);
  if (comma == std::string_view::npos || comma + 1 == text.size() || ec != std::errc() ||
      end != number.data() + number.size() || first < 0)
    return platform::Failure{"not FIRST,PATH (a sector, then the agreed read's file): " + std::string(text)};
  settings.agreedFirst = first;
  settings.agreedRead = std::string(text.substr(comma + 1));
  return platform::Status::Ok();
}

RetryingDisc::RetryingDisc(std::unique_ptr<Disc> disc, RetrySettings settings, std::shared_ptr<SectorTroubles> troubles)
    : DiscWrapper(std::move(disc)), settings_(std::move(settings)), troubles_(std::move(troubles)) {
  // Without suspects nothing is to be read again: the disc is read as it is.
  if (settings_.agreedRead.empty() || settings_.suspects.empty()) return;
  platform::Result<std::unique_ptr<files::AudioFileFrames>> frames = files::OpenAudioFileFrames(settings_.agreedRead);
  if (!frames.ok()) return;  // then every sector is read from the disc
  agreed_ = std::move(frames).value();
  const std::int64_t sectors = static_cast<std::int64_t>(agreed_->Bytes() / kRawSectorBytes);
  agreedEnd_ = static_cast<std::int32_t>(std::min<std::int64_t>(settings_.agreedFirst + sectors, INT32_MAX));
  agreedTaken_.assign(static_cast<std::size_t>(agreedEnd_ - settings_.agreedFirst), false);
}

bool RetryingDisc::Agreed(std::int32_t lsn) const {
  if (!agreed_ || lsn < settings_.agreedFirst || lsn >= agreedEnd_) return false;
  return std::none_of(settings_.suspects.begin(), settings_.suspects.end(), [&](const SectorSpan& s) {
    return std::int64_t{s.first} - kAgreedMargin <= lsn && lsn <= std::int64_t{s.last} + kAgreedMargin;
  });
}

DriveStatus RetryingDisc::ReadSectors(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) {
  if (count == 0 || out.size() < std::size_t{count} * kRawSectorBytes) return wrapped().ReadSectors(first, count, out);
  const std::int32_t end = first + static_cast<std::int32_t>(count);
  const auto known = [&] {
    const auto kept = kept_.lower_bound(first);
    const auto silent = silent_.lower_bound(first);
    const auto failed = failed_.lower_bound(first);
    return (kept != kept_.end() && kept->first < end) || (silent != silent_.end() && *silent < end) ||
           (failed != failed_.end() && failed->first < end) ||
           (agreed_ && first < agreedEnd_ && end > settings_.agreedFirst);
  };
  // One read of the whole run where nothing in it is known: what it delivers is continuous, as a
  // drive's one command is. A send that fails once is sent again so before it is taken apart.
  if (!known()) {
    for (int send = 0; send < 2; ++send) {
      const DriveStatus status = wrapped().ReadSectors(first, count, out);
      if (status.ok()) {
        SettleFlagged(first, count, out);
        return status;
      }
      if (!Retryable(status)) return status;
      if (send == 1) break;
      ++troubles_->retryReads;
    }
  }
  return ReadSpan(first, end, out);
}

DriveStatus RetryingDisc::ReadSpan(std::int32_t first, std::int32_t end, std::span<std::uint8_t> out) {
  // A read of a sector that never read fails at once, as the drive would fail it.
  if (const auto failed = failed_.lower_bound(first); failed != failed_.end() && failed->first < end)
    return DriveStatus(failed->second, failed->first);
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
      CheckMargins(pos, count, part);
      SettleFlagged(pos, count, part);
      pos = stop;
      continue;
    }
    if (!Retryable(status)) return status;
    std::int32_t bad = pos;
    if (status.sectorKnown() && status.failedSector() >= pos && status.failedSector() < stop) {
      bad = status.failedSector();
    } else if (count > 1) {
      // The drive did not say which sector failed: read alone, one after another, the sectors
      // tell it (those that read are the run's).
      for (; bad < stop; ++bad) {
        const DriveStatus alone = wrapped().ReadSectors(bad, 1, SectorOf(part, bad - pos));
        ++troubles_->retryReads;
        if (alone.ok()) continue;
        if (!Retryable(alone)) return alone;
        status = alone;
        break;
      }
      if (bad == stop) {
        pos = stop;
        continue;
      }
      pos = bad;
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
    // Where the disc fails elsewhere too, the fault is not this place's (a drive or a file that
    // is gone): no attempt here does better, and nothing is given as silence for it.
    if (!ReadElsewhere(bad, ElsewhereBefore(attempt))) return DriveStatus(failure.error(), pending.front());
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
    else failed_.emplace(s, failure.error());
  }
  if (!pending.empty() && !settings_.keepGoing) return DriveStatus(failure.error(), pending.front());
  return DriveStatus::Ok();
}

bool RetryingDisc::Suspect(std::int32_t lsn) const {
  return std::any_of(settings_.suspects.begin(), settings_.suspects.end(),
                     [&](const SectorSpan& s) { return s.first <= lsn && lsn <= s.last; });
}

void RetryingDisc::CheckMargins(std::int32_t first, std::uint32_t count, std::span<const std::uint8_t> out) {
  if (!agreed_) return;
  std::vector<std::uint8_t> agreed(kRawSectorBytes);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto lsn = first + static_cast<std::int32_t>(i);
    if (lsn < settings_.agreedFirst || lsn >= agreedEnd_ || Agreed(lsn) || Suspect(lsn)) continue;
    if (!agreed_->Read(static_cast<std::uint64_t>(lsn - settings_.agreedFirst) * kRawSectorBytes, agreed)) return;
    if (std::equal(agreed.begin(), agreed.end(), out.begin() + static_cast<std::ptrdiff_t>(i * kRawSectorBytes))) continue;
    std::vector<std::int32_t>& uncertain = troubles_->uncertain;
    if (!std::binary_search(uncertain.begin(), uncertain.end(), lsn))
      uncertain.insert(std::upper_bound(uncertain.begin(), uncertain.end(), lsn), lsn);
  }
}

struct RetryingDisc::Unsettled {
  std::int32_t lsn;
  std::span<std::uint8_t> out;
  std::vector<SectorRead> reads;
  bool settled = false;
  bool taken = false;         // read alike from the disc, flags and all: read no more
  std::size_t alikeFrom = 0;  // the first of the latest reads from the disc that are alike (0: none)
};

void RetryingDisc::SettleFlagged(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) {
  const std::span<const std::uint8_t> pointers = wrapped().LastC2Pointers();
  const bool flagged = pointers.size() == std::size_t{count} * kPointerBytes &&
                       std::any_of(pointers.begin(), pointers.end(), [](std::uint8_t b) { return b != 0; });
  if (!flagged && settings_.suspects.empty()) return;
  // The re-reads replace the pointers: a copy, all clear where the drive gave none.
  std::vector<std::uint8_t> c2(std::size_t{count} * kPointerBytes, 0);
  if (flagged) std::copy(pointers.begin(), pointers.end(), c2.begin());
  // Neighbours share their rounds: one read elsewhere, then one read of them all, serves them.
  std::vector<Unsettled> group;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::span<const std::uint8_t> flags = std::span(c2).subspan(i * kPointerBytes, kPointerBytes);
    const auto lsn = first + static_cast<std::int32_t>(i);
    if (!std::any_of(flags.begin(), flags.end(), [](std::uint8_t b) { return b != 0; }) && !Suspect(lsn)) continue;
    if (!group.empty() && lsn - group.front().lsn >= kRunSectors) Settle(group), group.clear();
    const std::span<std::uint8_t> sector = SectorOf(out, i);
    group.push_back({lsn, sector, {{{sector.begin(), sector.end()}, {flags.begin(), flags.end()}}}});
  }
  if (!group.empty()) Settle(group);
}

void RetryingDisc::Settle(std::vector<Unsettled>& group) {
  std::vector<std::uint8_t> span;
  const auto open = [](const Unsettled& u) { return !u.settled && !u.taken; };
  const auto unsettled = [&] { return std::any_of(group.begin(), group.end(), open); };
  for (std::uint32_t attempt = 2; attempt <= std::max<std::uint32_t>(settings_.attempts, 3) && unsettled(); ++attempt) {
    // Each re-read must reach the disc: a cached copy would agree with its own flagged bytes.
    // It reads from the group's first sector on, settled or not: a drive that proves where a
    // read starts finds the same bytes there each time.
    const auto lastOpen = std::find_if(group.rbegin(), group.rend(), open);
    const std::int32_t lo = group.front().lsn, hi = lastOpen->lsn;
    const std::uint32_t elsewhere = ElsewhereBefore(attempt + 1);
    if (!ReadElsewhere(lo, elsewhere)) break;
    const auto n = static_cast<std::uint32_t>(hi - lo + 1);
    span.resize(std::size_t{n} * kRawSectorBytes);
    const DriveStatus status = wrapped().ReadSectors(lo, n, span);
    ++troubles_->retryReads;
    if (!status.ok()) continue;
    const std::span<const std::uint8_t> flags = wrapped().LastC2Pointers();
    const bool pointed = flags.size() == std::size_t{n} * kPointerBytes;
    for (Unsettled& u : group) {
      if (!open(u) || u.lsn < lo || u.lsn > hi) continue;
      const std::size_t at = static_cast<std::size_t>(u.lsn - lo);
      const std::span<const std::uint8_t> bytes = std::span(span).subspan(at * kRawSectorBytes, kRawSectorBytes);
      u.reads.push_back({{bytes.begin(), bytes.end()},
                         pointed ? std::vector<std::uint8_t>(flags.begin() + static_cast<std::ptrdiff_t>(at * kPointerBytes),
                                                             flags.begin() + static_cast<std::ptrdiff_t>((at + 1) * kPointerBytes))
                                 : std::vector<std::uint8_t>(kPointerBytes, 0)});
      u.settled = Vote(u.reads, u.out);
      // Pointers that stay where the bytes read alike, read after read from the disc itself (past
      // any cache), are the drive's own doing or damage no re-read changes: those bytes are taken.
      const bool fromDisc = elsewhere == kMostElsewhere;
      if (!fromDisc || (u.alikeFrom > 0 && u.reads[u.alikeFrom].bytes != u.reads.back().bytes)) u.alikeFrom = 0;
      if (fromDisc && u.alikeFrom == 0) u.alikeFrom = u.reads.size() - 1;
      if (!u.settled && u.alikeFrom > 0 && u.reads.size() - u.alikeFrom >= kAlikeReads) {
        std::copy(u.reads.back().bytes.begin(), u.reads.back().bytes.end(), u.out.begin());
        u.taken = true;
      }
    }
  }
  for (const Unsettled& u : group) {
    std::vector<std::int32_t>& list = u.settled ? troubles_->recovered : troubles_->uncertain;
    if (!std::binary_search(list.begin(), list.end(), u.lsn))
      list.insert(std::upper_bound(list.begin(), list.end(), u.lsn), u.lsn);
    Keep(u.lsn, u.out);
  }
}

bool RetryingDisc::ReadElsewhere(std::int32_t near, std::uint32_t sectors) {
  if (sectors == 0) return true;
  if (!leadOut_) {
    TableOfContents toc;
    leadOut_ = wrapped().ReadToc(toc).ok() ? toc.leadOut : 0;
  }
  // Anywhere on the disc but around the sectors retried, read on from where the last read
  // elsewhere ended, so that every read brings the cache sectors it does not hold yet.
  const std::int64_t avoidFrom = std::int64_t{near} - kAvoidedAround;
  const std::int64_t avoidTo = std::int64_t{near} + kRunSectors + kAvoidedAround;
  if (*leadOut_ <= 0) return true;
  bool read = false;
  int failed = 0;
  std::int64_t left = sectors;
  for (std::int64_t tried = 0; left > 0 && tried <= *leadOut_;) {
    if (elsewhere_ < 0 || elsewhere_ >= *leadOut_) elsewhere_ = 0;
    if (elsewhere_ >= avoidFrom && elsewhere_ < avoidTo) {
      tried += avoidTo - elsewhere_;
      elsewhere_ = avoidTo;
      continue;
    }
    std::int64_t count = std::min<std::int64_t>(left, *leadOut_ - elsewhere_);
    if (elsewhere_ < avoidFrom) count = std::min(count, avoidFrom - elsewhere_);
    if (count <= 0) break;
    scratch_.resize(static_cast<std::size_t>(count) * kRawSectorBytes);
    // As sent: what it reads is thrown away, so neither joined nor its start proven.
    const DriveStatus status =
        wrapped().ReadAsSent(static_cast<std::int32_t>(elsewhere_), static_cast<std::uint32_t>(count), scratch_);
    ++troubles_->retryReads;
    // A read that fails brought nothing; the next goes on well past the sector that failed it,
    // and a few that fail with none read tell a disc that fails everywhere.
    std::int64_t advanced = count;
    if (!status.ok()) {
      if (!read && ++failed >= kFailuresElsewhere) return false;
      if (status.sectorKnown() && status.failedSector() >= elsewhere_ && status.failedSector() < elsewhere_ + count)
        advanced = status.failedSector() + kRunSectors - elsewhere_;
    } else {
      left -= count;
      read = true;
    }
    elsewhere_ += advanced;
    tried += advanced;
  }
  return read || left == 0;
}

bool RetryingDisc::FillKnown(std::int32_t lsn, std::span<std::uint8_t> out) {
  if (Agreed(lsn)) {
    const std::uint64_t index = static_cast<std::uint64_t>(lsn - settings_.agreedFirst);
    if (agreed_->Read(index * kRawSectorBytes, out.first(kRawSectorBytes))) {
      if (!agreedTaken_[index]) ++troubles_->agreedSectors;
      agreedTaken_[index] = true;
      return true;
    }
    agreed_.reset();  // a file that fails to read: the disc is read from here on
  }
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
