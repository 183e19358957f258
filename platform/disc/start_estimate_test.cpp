#include "platform/disc/start_estimate.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace disc {
namespace {

// The reads an estimate takes until it settles (the first read counted already), and its centre
// then; reads past the list leave it unsettled.
struct Outcome {
  std::size_t reads;
  std::int64_t centre;
};

Outcome Settle(const DriveHabits& habits, const std::vector<std::int64_t>& places) {
  StartEstimate estimate(habits);
  std::size_t reads = 1;
  for (const std::int64_t place : places) {
    if (estimate.Settled()) break;
    estimate.Add(place);
    ++reads;
  }
  EXPECT_TRUE(estimate.Settled());
  return {reads, estimate.Centre()};
}

DriveHabits Known(bool exact, bool wanders, std::int64_t widest) {
  DriveHabits habits;
  habits.exact = exact;
  habits.wanders = wanders;
  habits.widestSpread = widest;
  return habits;
}

TEST(StartEstimate, ReadsSettleWhereTheDriveLandsOrOnTheCentreOfItsSpread) {
  struct Case {
    const char* what;
    DriveHabits habits;
    std::vector<std::int64_t> places;  // of the reads after the first, in samples
    Outcome settles;
  };
  const std::vector<std::int64_t> alternating = [] {
    std::vector<std::int64_t> v;
    for (int i = 0; i < 40; ++i) v.push_back(i % 2);
    return v;
  }();
  const std::vector<std::int64_t> evenOverFive = [] {
    std::vector<std::int64_t> v;  // the first read at -1 of -2..+2: the true place is +1 from it
    for (int i = 0; i < 40; ++i) v.push_back(1 + (i * 3) % 5 - 2);
    return v;
  }();
  for (const Case& c : {
           Case{"an unknown drive: five reads in one place", {}, {0, 0, 0, 0, 0, 0}, {5, 0}},
           Case{"a drive known to be exact: two", Known(true, false, 0), {0, 0, 0}, {2, 0}},
           Case{"the first read slipped: five elsewhere", {}, {-1176, -1176, -1176, -1176, -1176, -1176}, {6, -1176}},
           Case{"a slipped read is left out", Known(true, false, 0), {700, 0, 0}, {3, 0}},
           Case{"a drive known to wander: eight reads in one place", Known(false, true, 2), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                {8, 0}},
           Case{"landing but for a stray read", {}, {-40, -40, -40, -40, -40, -40, -40, -40, -40}, {9, -40}},
           Case{"an even spread of five places", {}, evenOverFive, {30, 1}},
           Case{"an even spread of two places: its centre rounded down", {}, alternating, {24, 0}},
       }) {
    const Outcome o = Settle(c.habits, c.places);
    EXPECT_EQ(o.reads, c.settles.reads) << c.what;
    EXPECT_EQ(o.centre, c.settles.centre) << c.what;
  }
}

TEST(StartEstimate, ADriveThatWandersEvenlyGivesItsTruePlace) {
  // Each read displaced evenly within +-S of the true place, now and then a slip of 1 to 3
  // sectors: the centre is the first read's distance from the true place, for every seed. A
  // drive that wanders by one sample puts three reads in one place too often to be told from an
  // exact one at its first range: it is known to wander, as after that range.
  struct Case {
    std::int64_t samples;
    int slipEvery;  // 0: none
    DriveHabits habits;
  };
  for (const Case& c : {Case{1, 0, Known(false, true, 0)}, Case{8, 0, {}}, Case{8, 7, {}}, Case{75, 0, {}}, Case{250, 0, {}},
                        Case{250, 40, {}}}) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
      std::mt19937_64 random(seed);
      std::vector<std::int64_t> displacements;
      for (int i = 0; i < 20000; ++i) {
        std::int64_t d = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(2 * c.samples + 1)) - c.samples;
        if (c.slipEvery && i % c.slipEvery == 3) d += 588 * (1 + static_cast<std::int64_t>(random() % 3)) * (random() % 2 ? 1 : -1);
        displacements.push_back(d);
      }
      std::vector<std::int64_t> places;
      for (std::size_t i = 1; i < displacements.size(); ++i) places.push_back(displacements[i] - displacements[0]);
      const Outcome o = Settle(c.habits, places);
      EXPECT_EQ(o.centre, -displacements[0]) << "+-" << c.samples << " seed " << seed;
      EXPECT_LE(o.reads, static_cast<std::size_t>(20 * (2 * c.samples + 1) + 20)) << "+-" << c.samples << " seed " << seed;
    }
  }
}

TEST(StartEstimate, WhatARangeShowedOfTheDriveIsKept) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> places;
    bool exact, wanders;
    std::int64_t widest;
  };
  for (const Case& c : {Case{"reads in one place", {0, 0}, true, false, 5}, Case{"reads apart", {3, -4}, false, true, 7},
                        Case{"a narrower spread keeps the widest", {1}, false, true, 5}}) {
    StartEstimate estimate(Known(false, false, 5));
    for (const std::int64_t place : c.places) estimate.Add(place);
    const DriveHabits learned = estimate.Learned(Known(false, false, 5));
    EXPECT_EQ(learned.exact, c.exact) << c.what;
    EXPECT_EQ(learned.wanders, c.wanders) << c.what;
    EXPECT_EQ(learned.widestSpread, c.widest) << c.what;
  }
}

}  // namespace
}  // namespace disc
