// Test and copy: how many reads a track takes for each sequence of read CRCs, and how reads that
// end early end the track.
#include <gtest/gtest.h>

#include "ripper/verified_rip.h"

namespace {

// Builds one run's result. Without a CRC there is no summary at all, as for a run that ended
// before reporting, and only the detail text tells how it went.
RipResult Read(std::optional<std::uint32_t> crc, RipEnding ending = RipEnding::kComplete) {
  RipResult read{ending, ending == RipEnding::kComplete ? "" : "sondrift exit status 1", 0, std::nullopt};
  if (crc) {
    console::RunRecord summary;
    summary.audio = true;
    // The same file CRC for every read, so reads agree or differ by their read CRC alone as long
    // as they have one.
    summary.fileCrc = 0xf11e;
    summary.readCrc = *crc;
    summary.ending = ending == RipEnding::kComplete ? console::RunEnding::kComplete : console::RunEnding::kStopped;
    summary.text = ending == RipEnding::kComplete ? "complete" : "stopped at sector 9: Read fault.";
    read.summary = summary;
  }
  return read;
}

// Plays the listed reads back in order, with no `settled` callback, so agreement can come only
// from the CRCs.
TrackRip RipOf(const std::vector<RipResult>& reads, RipPlan plan, int* disagreements = nullptr) {
  std::size_t next = 0;
  return RipWithPlan(
      [&] { return reads.at(next++); }, plan,
      [&](const TrackRip&) {
        // The counter is optional; most callers pass none.
        if (disagreements) ++*disagreements;
      });
}

TEST(RipWithPlan, ReadsUntilTwoAgreeOrTheRetriesAreSpent) {
  using O = TrackRip::Outcome;
  // The lists end where reading should end, and `reads_taken` also catches a rip that stops too
  // early. With 4 retries the limit is 2 + 4 = 6 reads, which the case "never" uses up.
  const struct {
    const char* name;
    std::vector<RipResult> reads;
    RipPlan plan;
    O outcome;
    std::size_t reads_taken;
    const char* status;
  } cases[] = {
      {"no test: one read", {Read(1)}, {false, 4}, O::kComplete, 1, "complete"},
      {"the copy agrees", {Read(1), Read(1)}, {true, 4}, O::kVerified, 2, "verified in 2 reads"},
      {"the third agrees with the first",
       {Read(1), Read(2), Read(1)}, {true, 4}, O::kVerified, 3, "verified in 3 reads (reads 1 and 3 agree)"},
      {"the fourth agrees with the third",
       {Read(1), Read(2), Read(3), Read(3)}, {true, 4}, O::kVerified, 4, "verified in 4 reads"},
      {"never",
       {Read(1), Read(2), Read(3), Read(4), Read(5), Read(6)}, {true, 4}, O::kUnverified, 6,
       "unverified: 6 reads, no two agree"},
      {"no retries", {Read(1), Read(2)}, {true, 0}, O::kUnverified, 2, "unverified: 2 reads, no two agree"},
      {"the test read fails",
       {Read(1, RipEnding::kFailed)}, {true, 4}, O::kFailed, 1, "failed in read 1: stopped at sector 9: Read fault."},
      {"a retry is cancelled",
       {Read(1), Read(2), Read(std::nullopt, RipEnding::kCancelled)}, {true, 4}, O::kStopped, 3,
       "stopped in read 3: sondrift exit status 1"},
  };
  for (const auto& c : cases) {
    const TrackRip rip = RipOf(c.reads, c.plan);
    EXPECT_EQ(rip.outcome, c.outcome) << c.name;
    EXPECT_EQ(rip.reads.size(), c.reads_taken) << c.name;
    // The failed case takes its words from the summary's text, while the cancelled one has no
    // summary and falls back to the detail.
    EXPECT_EQ(rip.Status(), c.status) << c.name;
  }
}

TEST(RipWithPlan, AKeptReadWithSectorsThatNeverReadIsDamaged) {
  RipResult damaged = Read(1);
  // Inclusive ranges of 3 sectors and 1 sector, hence the 4 in the status.
  damaged.summary->unreadable = {{2500, 2502}, {3000, 3000}};
  const std::string status = "damaged: 4 sectors never read, silence in the file";
  // Without a test the first read ends the rip; with one the second read agrees with it, and the
  // damage still outranks that agreement.
  for (const RipPlan plan : {RipPlan{false, 4}, RipPlan{true, 4}}) {
    const TrackRip rip = RipOf({damaged, damaged}, plan);
    EXPECT_EQ(rip.outcome, TrackRip::Outcome::kDamaged) << plan.test;
    EXPECT_EQ(rip.Status(), status) << plan.test;
    EXPECT_FALSE(rip.Good());
  }
  // A test read with damage, a copy without: the copy is kept, and it is whole.
  RipResult whole = Read(2);
  // CRCs 1, 2, 2: the third read agrees with the second, and the damaged first read has no say
  // because only the last is kept.
  EXPECT_EQ(RipOf({damaged, whole, whole}, {true, 4}).outcome, TrackRip::Outcome::kVerified);
  damaged.summary->unreadable = {{7, 7}};
  EXPECT_EQ(RipOf({damaged}, {false, 4}).Status(), "damaged: 1 sector never read, silence in the file");
}

TEST(RipWithPlan, AReadThatSettlesEverySectorWhereTheReadsDifferedVerifiesTheTrack) {
  int asked = 0;
  std::size_t next = 0;
  const std::vector<RipResult> reads = {Read(1), Read(2), Read(3), Read(4)};
  const auto settledFrom = [&](std::size_t n) {
    // `n` is captured by value because it is a parameter that is gone once settledFrom returns;
    // the counter is captured by reference, so the test sees each call.
    return [&, n](const TrackRip& rip) {
      ++asked;
      return rip.reads.size() >= n;
    };
  };
  next = 0;
  // CRCs 1, 2, 3 never agree, so the third read ends the rip through `settled` alone, well before
  // the limit of 6.
  TrackRip rip = RipWithPlan([&] { return reads.at(next++); }, {true, 4}, {}, settledFrom(3));
  EXPECT_EQ(rip.outcome, TrackRip::Outcome::kVerified);
  EXPECT_EQ(rip.Status(), "verified in 3 reads (every sector agrees)");
  // The second read is never taken as settled: there was nothing to settle before it.
  next = 0;
  asked = 0;
  // This callback says yes to anything, so a rip that asked it after the second read would end
  // with 2 reads; 3 reads and one call show that it was first asked after the third.
  rip = RipWithPlan([&] { return reads.at(next++); }, {true, 4}, {}, settledFrom(0));
  EXPECT_EQ(rip.reads.size(), 3u);
  EXPECT_EQ(asked, 1);
  // A whole read that agrees needs no settling.
  next = 0;
  const std::vector<RipResult> same = {Read(1), Read(1)};
  rip = RipWithPlan([&] { return same.at(next++); }, {true, 4}, {}, settledFrom(0));
  // The plain wording shows that the CRCs decided, as a settled rip would add "(every sector
  // agrees)".
  EXPECT_EQ(rip.Status(), "verified in 2 reads");
}

TEST(RipWithPlan, TellsOfEachDisagreementBeforeReadingAgain) {
  int disagreements = 0;
  RipOf({Read(1), Read(2), Read(3), Read(2)}, {true, 4}, &disagreements);
  // The second and third reads each match none before them. The first has nothing to disagree
  // with, and the fourth agrees with the second, so neither is reported.
  EXPECT_EQ(disagreements, 2);
}

TEST(RipWithPlan, WithoutReadCrcsTheFilesCrcsAreCompared) {
  RipResult a = Read(1), b = Read(2);
  // With the differing read CRCs 1 and 2 cleared, both reads fall back to the file CRC that Read
  // gives them alike, and so they agree.
  a.summary->readCrc.reset();
  b.summary->readCrc.reset();
  EXPECT_EQ(RipOf({a, b}, {true, 4}).outcome, TrackRip::Outcome::kVerified);
}

}  // namespace
