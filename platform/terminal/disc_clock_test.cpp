// The whole disc's progress a track's run is handed, and what the run makes of it.
#include "platform/terminal/disc_clock.h"

#include <gtest/gtest.h>

namespace {

TEST(DiscClock, WellFormedSettingsAreReadAndEmptyMeansNone) {
  const auto none = terminal::ParseDiscProgress("");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  const auto read = terminal::ParseDiscProgress("1/5 1200/9000 41.5");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(**read, (terminal::DiscReading{1, 5, 1200, 9000, 41.5}));
  // The smallest valid disc: DONE 0 is below TOTAL 1, and 0 sectors read of 0 meets READ_BEFORE <=
  // TO_READ. The first star opens the result, the second the optional.
  const auto first = terminal::ParseDiscProgress("0/1 0/0 0");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(**first, (terminal::DiscReading{0, 1, 0, 0, 0}));
}

TEST(DiscClock, MalformedSettingsAreRefused) {
  // One space parts the fields, with none before or after. 5/5 fails because DONE must be below
  // TOTAL, 10/9 because more is read than there is to read, and the twenty-digit count because it
  // exceeds 64 bits.
  for (const char* value : {"x", "1/5 1200/9000", "1/5 1200/9000 41 7", "1/5  1200/9000 41", " 1/5 1/9 4",
                            "1/5 1200/9000 41 ", "5/5 0/9 1", "6/5 0/9 1", "1/0 0/9 1", "1/5 10/9 1", "-1/5 0/9 1",
                            "1/5 0/9 -1", "1/5 0/9 inf", "1/5 0/9 nan", "1/5 0/9 1e3", "1/5 0/9 1.", "1/5 0/9 .5",
                            "1/5 0/9/9 1", "a/5 0/9 1", "1/5 0/99999999999999999999 1", "1/5 0/9 1,5"}) {
    const auto parsed = terminal::ParseDiscProgress(value);
    EXPECT_FALSE(parsed.ok()) << '"' << value << '"';
  }
}

TEST(DiscClock, TheRunAddsItsReadsAndTimeToTheDiscs) {
  const terminal::DiscReading disc{1, 3, 1000, 3000, 20.0};
  // 1000 + 500 sectors are read in 20 + 10 seconds, so the other 1500 of 3000 take 30 * 1500 /
  // 1500 = 30 seconds.
  const terminal::DiscEstimate midway = terminal::EstimateDisc(disc, 500, 10.0);
  EXPECT_EQ(midway.read, 1500u);
  EXPECT_DOUBLE_EQ(midway.elapsedSeconds, 30.0);
  ASSERT_TRUE(midway.leftSeconds);
  EXPECT_DOUBLE_EQ(*midway.leftSeconds, 30.0);
  EXPECT_EQ(terminal::DiscLine(disc, midway), "disc: track 2 of 3 · 0:30 elapsed · about 0:30 left");
  EXPECT_EQ(terminal::DiscRecordFields(midway), " disc_read=1500 disc_left=30.0");
  // The full line has 51 cells. Without "about" it has 45 and fits 47; with "about" back but no
  // time elapsed it has 36 and fits 40; the shortest has 21 and fits 24.
  EXPECT_EQ(terminal::DiscLine(disc, midway, 47), "disc: track 2 of 3 · 0:30 elapsed · 0:30 left");
  EXPECT_EQ(terminal::DiscLine(disc, midway, 40), "disc: track 2 of 3 · about 0:30 left");
  EXPECT_EQ(terminal::DiscLine(disc, midway, 24), "disc: 2/3 · 0:30 left");
  EXPECT_EQ(terminal::DiscLine(disc, midway, 5), "");

  // A run that reads past the plan (re-reads of a chunk) stops at the disc's total.
  const terminal::DiscEstimate over = terminal::EstimateDisc(disc, 2500, 40.0);
  // 1000 + 2500 would be 3500; held at 3000, nothing remains to read and the time left is 0 rather
  // than negative.
  EXPECT_EQ(over.read, 3000u);
  EXPECT_EQ(terminal::DiscRecordFields(over), " disc_read=3000 disc_left=0.0");

  // Nothing read of the disc yet: no estimate.
  const terminal::DiscEstimate start = terminal::EstimateDisc({0, 2, 0, 3000, 0}, 0, 1.2);
  // With 0 sectors read there is no rate to scale, although 1.2 seconds have passed.
  EXPECT_FALSE(start.leftSeconds);
  EXPECT_EQ(terminal::DiscRecordFields(start), " disc_read=0 disc_left=-");
  EXPECT_EQ(terminal::DiscLine({0, 2, 0, 3000, 0}, start), "disc: track 1 of 2 · 0:01 elapsed");
}

}  // namespace
