/*
 * Calls for reads of a track until their CRCs, or its sectors, settle how the rip ended, and puts
 * that ending into words. RipWithPlan appends each read to one TrackRip, looks for an earlier read
 * that agrees with the newest, and sets the outcome. Outcomes reached by complete reads pass
 * through Finish, which lets damage in the last read override them. Status builds its text from
 * the same record, so it needs at least one read in it.
 */
#include "ripper/verified_rip.h"

namespace {

// False for a complete read during which a signal was passed on: its data counts, but no further
// read may follow.
bool Completed(const RipResult& read) { return read.ending == RipEnding::kComplete && read.passedOn == 0; }

// The earlier read whose CRC equals the last one's, if any.
std::optional<std::size_t> AgreeingRead(const std::vector<RipResult>& reads) {
  // Without a CRC the last read agrees with nothing, not even with another read that has none.
  const std::optional<std::uint32_t> last = TrackRip::CompareCrc(reads.back());
  if (!last) return std::nullopt;
  // Stops before the last read, which would match itself.
  for (std::size_t i = 0; i + 1 < reads.size(); ++i)
    if (TrackRip::CompareCrc(reads[i]) == last) return i;
  return std::nullopt;
}

// The sectors of the read's file that are silence for sectors that never read.
std::uint64_t UnreadableSectors(const RipResult& read) {
  std::uint64_t n = 0;
  if (read.summary)
    for (const console::SectorRange& r : read.summary->unreadable) n += static_cast<std::uint64_t>(r.last - r.first + 1);
  return n;
}

// The rip with `outcome`, or damaged when its kept read has sectors that never read.
TrackRip& Finish(TrackRip& rip, TrackRip::Outcome outcome) {
  rip.outcome = UnreadableSectors(rip.Last()) > 0 ? TrackRip::Outcome::kDamaged : outcome;
  return rip;
}

}  // namespace

std::optional<std::uint32_t> TrackRip::CompareCrc(const RipResult& read) {
  // A run without a summary or audio has nothing to compare.
  if (!read.summary || !read.summary->audio) return std::nullopt;
  return read.summary->readCrc ? *read.summary->readCrc : read.summary->fileCrc;
}

std::string TrackRip::Status() const {
  const std::string n = std::to_string(reads.size());
  switch (outcome) {
    case Outcome::kComplete: return "complete";
    case Outcome::kVerified:
      if (bySector) return "verified in " + n + " reads (every sector agrees)";
      // `agreeing` counts from 0, so with 4 reads an index of 2 is the read just before the last
      // and needs no naming; index 0 of 3 reads gives "reads 1 and 3 agree".
      if (agreeing + 2 == reads.size()) return "verified in " + n + " reads";
      return "verified in " + n + " reads (reads " + std::to_string(agreeing + 1) + " and " + n + " agree)";
    case Outcome::kUnverified: return "unverified: " + n + " reads, no two agree";
    case Outcome::kDamaged: {
      const std::uint64_t silent = UnreadableSectors(Last());
      return "damaged: " + std::to_string(silent) + (silent == 1 ? " sector" : " sectors") +
             " never read, silence in the file";
    }
    case Outcome::kFailed:
    case Outcome::kStopped: break;
  }
  const RipResult& last = Last();
  if (last.ending == RipEnding::kComplete) return "stopped after read " + n + ": a signal came";
  // The summary's text is used only when it reports an incomplete run; otherwise the detail
  // explains the ending.
  const std::string how = last.summary && !last.summary->Complete() ? last.summary->text : last.detail;
  return std::string(outcome == Outcome::kFailed ? "failed" : "stopped") + " in read " + n + ": " + how;
}

TrackRip RipWithPlan(const std::function<RipResult()>& read, const RipPlan& plan,
                     const std::function<void(const TrackRip&)>& onDisagreement,
                     const std::function<bool(const TrackRip&)>& settled) {
  TrackRip rip;
  // Four retries allow 6 reads; a negative number counts as none.
  const std::size_t most = 2 + static_cast<std::size_t>(plan.retries > 0 ? plan.retries : 0);
  for (;;) {
    rip.reads.push_back(read());
    const RipResult& last = rip.reads.back();
    // A read that reports its track complete has read it, though a signal came as it ended;
    // the signal ends the reading after it.
    if (last.ending != RipEnding::kComplete) {
      // A failure with a signal passed on counts as stopped, not as a fault.
      const bool fault = last.ending == RipEnding::kFailed && last.passedOn == 0;
      rip.outcome = fault ? TrackRip::Outcome::kFailed : TrackRip::Outcome::kStopped;
      return rip;
    }
    if (!plan.test) return Finish(rip, TrackRip::Outcome::kComplete);
    // Tested before the signal check below, so a last read that agrees still verifies the track.
    const std::optional<std::size_t> agreeing = rip.reads.size() < 2 ? std::nullopt : AgreeingRead(rip.reads);
    if (agreeing) {
      rip.agreeing = *agreeing;
      return Finish(rip, TrackRip::Outcome::kVerified);
    }
    if (Completed(last) && rip.reads.size() > 2 && settled && settled(rip)) {
      rip.bySector = true;
      return Finish(rip, TrackRip::Outcome::kVerified);
    }
    // A signal came and nothing agreed, so no retry is started.
    if (!Completed(last)) {
      rip.outcome = TrackRip::Outcome::kStopped;
      return rip;
    }
    if (rip.reads.size() < 2) continue;
    // The last allowed read returns here without a call to onDisagreement, since no read follows
    // it.
    if (rip.reads.size() >= most) return Finish(rip, TrackRip::Outcome::kUnverified);
    if (onDisagreement) onDisagreement(rip);
  }
}
