// The whole disc's progress: tracks done, elapsed, and time left at the pace of the reads so far,
// tested reads counted.
#include "ripper/disc_progress.h"

#include <gtest/gtest.h>

namespace {

TEST(DiscProgress, TimeLeftFollowsThePaceOfTheSectorsReadSoFar) {
  DiscProgress progress(3, 3000, 1);
  EXPECT_EQ(progress.Line(), "disc: 0 of 3 tracks done, 0:00 elapsed, left unknown");
  EXPECT_EQ(progress.Record(), "tracks=0/3 read=0/3000 elapsed=0.0 left=-");
  progress.ReadDone(1000, true, 20.0);
  EXPECT_EQ(progress.Line(), "disc: 1 of 3 tracks done, 0:20 elapsed, about 0:40 left");
  EXPECT_EQ(progress.Record(), "tracks=1/3 read=1000/3000 elapsed=20.0 left=40.0");
  progress.ReadDone(2000, true, 100.0);
  EXPECT_EQ(progress.Line(), "disc: 2 of 3 tracks done, 1:40 elapsed, about 0:00 left");
}

TEST(DiscProgress, TheLineTellsTimeAsTheRunsTimeLineDoes) {
  // As terminal::ClockTime: m:ss, h:mm:ss from an hour on, the time left rounded up.
  DiscProgress progress(4, 4000, 1);
  progress.ReadDone(1000, true, 3725.4);
  EXPECT_EQ(progress.Line(), "disc: 1 of 4 tracks done, 1:02:05 elapsed, about 3:06:17 left");
  progress.ReadDone(2999, true, 3725.5 + 3 * 3725.4);
  EXPECT_EQ(progress.Line(), "disc: 2 of 4 tracks done, 4:08:21 elapsed, about 0:04 left");
}

TEST(DiscProgress, TestedReadsCountAndExtraReadsAddToWhatIsLeft) {
  DiscProgress progress(3, 1500, 2);  // --test: each track read twice
  // Track 1's runs, told of the reads of the track before them: its third read (the first two
  // disagreed) is one more to read.
  EXPECT_EQ(progress.Setting(500, 0, 0.0), "0/3 0/3000 0.0");
  EXPECT_EQ(progress.Setting(500, 500, 10.0), "0/3 500/3000 10.0");
  EXPECT_EQ(progress.Setting(500, 1000, 20.0), "0/3 1000/3500 20.0");
  // The track's reads are counted as it ends.
  progress.ReadDone(500, false, 30.0);
  EXPECT_EQ(progress.Record(), "tracks=0/3 read=500/3000 elapsed=30.0 left=150.0");
  progress.ReadDone(500, false, 30.0);
  progress.ReadDone(500, true, 30.0);
  EXPECT_EQ(progress.Record(), "tracks=1/3 read=1500/3500 elapsed=30.0 left=40.0");
  progress.ReadDone(500, false, 40.0);
  progress.ReadDone(500, true, 50.0);
  EXPECT_EQ(progress.Record(), "tracks=2/3 read=2500/3500 elapsed=50.0 left=20.0");
  EXPECT_EQ(progress.Line(), "disc: 2 of 3 tracks done, 0:50 elapsed, about 0:20 left");
  // A track whose first read failed is read no more: its copy read is off what is left.
  progress.ReadDone(500, true, 60.0);
  EXPECT_EQ(progress.Record(), "tracks=3/3 read=3000/3000 elapsed=60.0 left=0.0");
}

TEST(DiscProgress, AStoppedRipHasNoTimeLeft) {
  DiscProgress progress(3, 3000, 1);
  progress.ReadDone(1000, true, 20.0);
  progress.Stopped();
  EXPECT_EQ(progress.Line(), "disc: 1 of 3 tracks done, 0:20 elapsed, stopped");
  EXPECT_EQ(progress.Record(), "tracks=1/3 read=1000/3000 elapsed=20.0 left=-");
}

}  // namespace
