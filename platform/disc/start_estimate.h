// Where a range's first read really began, from the places other reads of the same bytes put
// them (in stereo samples, relative to the first read's: the first read is place 0).
//
// What it assumes of a drive: each command's displacement from the true place is drawn anew,
// from one spread that is bounded, narrower than a sector, and centred on the true place, every
// value of it coming up now and then (a drive whose position wanders evenly within +-S samples);
// a read a whole sector or more away from the rest is a slip, rare, and left out of the count.
// The true place is then the midrange of the reads that are not slips: the centre between the
// lowest and the highest. It is exact once both ends of the spread have been drawn, or both
// missed by the same amount, which happens far sooner than a median settles on it.
//
// The estimate is settled when
//  - every read so far lies in one place and no read of this drive has ever wandered: two such
//    reads where the drive has proven exact before, five where nothing is known of it yet (a
//    drive that wanders within +-8 puts two reads in one place once in 17 ranges, five once in
//    83,521);
//  - at least kLandingReads reads, seven in eight of them, lie in one place: a drive that lands
//    there but for stray reads, and that place is the start (an even spread of five places
//    does that in about 6 ranges of 10,000, of 17 almost never);
//  - otherwise, when its centre is a whole sample and there are kReadsPerPlace reads for every
//    place of the spread (its width in samples plus one, the widest this drive has shown if that
//    is wider): an end of the spread is then missed with a chance of e^-6, and the centre is off
//    only where both ends were missed by amounts that differ and add up to an even number
//    (simulated: 6 ranges of 100,000 at +-8, none of 5,000 at +-250, with about 102 and 3,008
//    reads a range). Where twice as many reads leave the centre between two samples,
//    the spread has an even number of places, and the centre is rounded down.
// A drive that wanders unevenly may not settle: its reader stops at a cap and takes the centre.
#pragma once

#include <cstdint>
#include <map>

namespace disc {

// What a drive has shown of itself, kept from range to range.
struct DriveHabits {
  std::uint32_t maxSectors = 256;  // the most sectors one command may ask for; less once refused
  bool exact = false;              // reads of one place have agreed
  bool wanders = false;            // reads or joins have landed part of a sector apart
  std::int64_t widestSpread = 0;   // samples: the widest spread of one range's proof reads
};

class StartEstimate {
 public:
  static constexpr std::int64_t kReadsPerPlace = 6;
  static constexpr std::int64_t kLandingReads = 8;
  static constexpr std::int64_t kSlipSamples = 588;  // a read this far from the rest slipped

  // The first read, at place 0, is counted already.
  explicit StartEstimate(const DriveHabits& habits);

  void Add(std::int64_t place);
  bool Settled() const;
  // The start the reads give: the place where the drive lands but for stray reads, else the
  // centre of the reads that are not slips (rounded down where it is not a whole sample).
  std::int64_t Centre() const;
  // Whether `place` lies among the reads that are not slips.
  bool Counted(std::int64_t place) const { return low_ <= place && place <= high_; }
  // The width of the reads that are not slips, in samples.
  std::int64_t Spread() const { return high_ - low_; }
  // What the drive has shown by this range: `habits` with this range's spread taken in.
  DriveHabits Learned(DriveHabits habits) const;

 private:
  // Whether the drive lands in one place but for stray reads.
  bool Lands() const;
  // Finds the window narrower than a slip that holds the most reads (the first read's where
  // windows tie).
  void FindCounted();

  const DriveHabits& habits_;
  std::map<std::int64_t, std::int64_t> reads_;  // place -> reads there
  std::int64_t low_ = 0, high_ = 0, counted_ = 1;
  std::int64_t mostPlace_ = 0, mostReads_ = 1;  // the place most reads lie in
};

}  // namespace disc
