/*
 * Counts how many reads lie at each place and keeps the window, narrower than a slip, that holds
 * the most. Add updates both, and Settled, Centre and Learned judge from the result. The drive's
 * habits are held by reference, so they must outlive the estimate.
 */
#include "platform/disc/start_estimate.h"

#include <algorithm>
#include <iterator>

namespace disc {

StartEstimate::StartEstimate(const DriveHabits& habits) : habits_(habits) { reads_[0] = 1; }

void StartEstimate::Add(std::int64_t place) {
  if (const std::int64_t n = ++reads_[place]; n > mostReads_) {
    mostReads_ = n;
    mostPlace_ = place;
  }
  if (Counted(place)) {
    ++counted_;  // the window with the most reads only gains
    return;
  }
  FindCounted();
}

void StartEstimate::FindCounted() {
  std::int64_t best = 0;
  bool bestHoldsFirst = false;
  auto right = reads_.begin();
  std::int64_t inWindow = 0;
  // Both ends move only forward over the sorted places, so one pass finds the best window. It
  // holds at least left itself, which keeps prev(right) valid.
  for (auto left = reads_.begin(); left != reads_.end(); ++left) {
    while (right != reads_.end() && right->first - left->first < kSlipSamples) inWindow += (right++)->second;
    const std::int64_t high = std::prev(right)->first;
    const bool holdsFirst = left->first <= 0 && 0 <= high;
    if (inWindow > best || (inWindow == best && holdsFirst && !bestHoldsFirst)) {
      best = inWindow;
      bestHoldsFirst = holdsFirst;
      low_ = left->first;
      high_ = high;
    }
    inWindow -= left->second;
  }
  counted_ = best;
}

bool StartEstimate::Lands() const {
  // With eight reads at -40 and the first at 0, 8 x 8 = 64 reaches 7 x 9 = 63: the drive lands at
  // -40.
  return mostReads_ >= kLandingReads && 8 * mostReads_ >= 7 * counted_ && Counted(mostPlace_);
}

bool StartEstimate::Settled() const {
  const std::int64_t spread = Spread();
  if (spread == 0 && !habits_.wanders) return counted_ >= (habits_.exact ? 2 : 5);
  if (Lands()) return true;
  const std::int64_t enough = kReadsPerPlace * (std::max(spread, habits_.widestSpread) + 1);
  const bool whole = (low_ + high_) % 2 == 0;  // the centre falls on a sample
  return counted_ >= (whole ? enough : 2 * enough);
}

std::int64_t StartEstimate::Centre() const {
  if (Lands()) return mostPlace_;
  const std::int64_t sum = low_ + high_;
  // Division truncates toward zero, so negative sums are rounded down by hand: -3 gives -2.
  return sum >= 0 ? sum / 2 : -((-sum + 1) / 2);
}

DriveHabits StartEstimate::Learned(DriveHabits habits) const {
  if (Spread() == 0 && counted_ >= 2) habits.exact = true;
  if (Spread() > 0) {
    habits.wanders = true;
    habits.widestSpread = std::max(habits.widestSpread, Spread());
  }
  return habits;
}

}  // namespace disc
