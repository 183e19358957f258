// A track ripped once, or tested and copied: read twice and the two read CRCs compared, then
// read again (up to a number of retries) until two reads agree. Every read writes the track's
// file, so the file holds the last read: the copy, or when no two reads agree, the last try.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ripper/track_rip.h"

struct RipPlan {
  bool test = false;  // test and copy
  int retries = 4;    // reads after the second, when the reads disagree
};

struct TrackRip {
  enum class Outcome {
    kComplete,    // one read, complete (no test asked)
    kVerified,    // two reads agree
    kUnverified,  // every read complete, no two agree
    kDamaged,     // complete, but the kept read has sectors that never read (silence there)
    kFailed,      // a read was not complete (a fault)
    kStopped,     // a read ended the rip: cancelled, a setting, a signal, not started
  };
  Outcome outcome = Outcome::kFailed;
  std::vector<RipResult> reads;  // in order; the first is the test read when tested
  std::size_t agreeing = 0;      // kVerified: the earlier read that agrees with the last
  bool bySector = false;         // kVerified: no earlier read agrees whole, but every sector does

  const RipResult& Last() const { return reads.back(); }
  // The read CRC of a read (its file's CRC when the run reported no read CRC).
  static std::optional<std::uint32_t> CompareCrc(const RipResult& read);
  // "complete", "verified in 2 reads", "verified in 4 reads (reads 2 and 4 agree)",
  // "unverified: 6 reads, no two agree", "damaged: 3 sectors never read, silence in the file",
  // "failed: <how the read ended>", ...
  std::string Status() const;
  // Whether the track counts as ripped well: complete or verified.
  bool Good() const { return outcome == Outcome::kComplete || outcome == Outcome::kVerified; }
};

// Reads a track by calling `read` (one SONDRIFT run) as the plan says; a track whose kept read
// has sectors that never read is damaged, whatever the reads' agreement. `onDisagreement` hears
// of each read that agrees with none before it (the reads so far), before the next read.
// `settled` tells whether the last read, which agrees with none whole, agrees sector by sector:
// where it differs from the reads before, each sector holds values two of its own reads agreed on.
TrackRip RipWithPlan(const std::function<RipResult()>& read, const RipPlan& plan,
                     const std::function<void(const TrackRip&)>& onDisagreement = {},
                     const std::function<bool(const TrackRip&)>& settled = {});
