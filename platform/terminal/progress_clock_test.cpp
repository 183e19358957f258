// The time line and the progress record worked out from a dialog's numbers and the clock.
#include "platform/terminal/progress_clock.h"

#include <gtest/gtest.h>

#include "platform/terminal/progress_log.h"

namespace {

// Each reading lists percent, sectors read, seconds and chunks; where chunks is left out it is 0.
// At 49 % after 12.0 seconds the time left is 12 * 51 / 49 = 12.49, which the record rounds to
// 12.5 and the line rounds up to 0:13. The time elapsed is cut instead: 30.7 seconds show as 0:30.
TEST(ProgressClock, LinesSayWhatIsKnownAndLeaveOutTheRest) {
  struct Case {
    const char* name;
    terminal::ProgressReading reading;
    const char* timeLine;
    const char* record;
  } cases[] = {
      {"nothing read yet knows only the time", {0, 0, 0.4}, "0:00 elapsed",
       "progress percent=0 read=0 elapsed=0.4 left=- speed=-"},
      {"at 0 % there is a speed but no estimate", {0, 222, 1.5, 1}, "0:01 elapsed · 2.0x",
       "progress percent=0 read=222 elapsed=1.5 left=- speed=2.0"},
      {"the time left scales the time taken", {49, 1100, 12.0, 5}, "0:12 elapsed · about 0:13 left · 1.2x",
       "progress percent=49 read=1100 elapsed=12.0 left=12.5 speed=1.2"},
      {"at 100 % nothing is left", {100, 2300, 30.7, 11}, "0:30 elapsed · about 0:00 left · 1.0x",
       "progress percent=100 read=2300 elapsed=30.7 left=0.0 speed=1.0"},
      {"past 100 % nothing is left either", {101, 2304, 3.0, 11}, "0:03 elapsed · about 0:00 left · 10.2x",
       "progress percent=101 read=2304 elapsed=3.0 left=0.0 speed=10.2"},
      {"a negative percentage gives no estimate", {-3, 10, 2.0, 1}, "0:02 elapsed · 0.1x",
       "progress percent=-3 read=10 elapsed=2.0 left=- speed=0.1"},
      {"an hour and more shows hours", {50, 300000, 3723.0, 1352}, "1:02:03 elapsed · about 1:02:03 left · 1.1x",
       "progress percent=50 read=300000 elapsed=3723.0 left=3723.0 speed=1.1"},
      {"one chunk gives no estimate yet", {9, 222, 1.9, 1}, "0:01 elapsed · 1.6x",
       "progress percent=9 read=222 elapsed=1.9 left=- speed=1.6"},
      {"the second chunk gives the first", {19, 443, 2.6, 2}, "0:02 elapsed · about 0:12 left · 2.3x",
       "progress percent=19 read=443 elapsed=2.6 left=11.1 speed=2.3"},
      {"a one-chunk range at its end is done", {100, 150, 0.8, 1}, "0:00 elapsed · about 0:00 left · 2.5x",
       "progress percent=100 read=150 elapsed=0.8 left=0.0 speed=2.5"},
      {"no time passed gives no speed", {10, 50, 0.0, 2}, "0:00 elapsed · about 0:00 left",
       "progress percent=10 read=50 elapsed=0.0 left=0.0 speed=-"},
  };
  for (const Case& c : cases) {
    // Names the failing case, since all of them share the same two checks.
    SCOPED_TRACE(c.name);
    const terminal::ProgressEstimate e = terminal::Estimate(c.reading);
    EXPECT_EQ(terminal::TimeLine(e), c.timeLine);
    EXPECT_EQ(terminal::ProgressRecord(c.reading, e), c.record);
  }
}

TEST(ProgressClock, ANarrowLineIsShortenedByWholePartsNeverCut) {
  // 2.4 * 66 / 34 = 4.66 seconds left, shown as 0:05, and 885 / 2.4 / 75 = 4.9x.
  const terminal::ProgressEstimate e = terminal::Estimate({34, 885, 2.4, 4});
  const struct {
    // The widths sit around the lengths of the forms, counted in characters with " · " as three.
    // The whole line has 37 cells, so it fits 37 and loses its speed at 36; the next forms have
    // 30, 24, 16 and 9 cells. "34% · " adds 6 to each, so at 20 the 22-cell form is passed over
    // for the one of 15, and at 14 the percentage stands alone.
    int cells;
    std::optional<long long> percent;
    const char* line;
  } cases[] = {
      {80, std::nullopt, "0:02 elapsed · about 0:05 left · 4.9x"},
      {37, std::nullopt, "0:02 elapsed · about 0:05 left · 4.9x"},
      {36, std::nullopt, "0:02 elapsed · about 0:05 left"},
      {29, std::nullopt, "0:02 elapsed · 0:05 left"},
      {23, std::nullopt, "0:02 · 0:05 left"},
      {15, std::nullopt, "0:05 left"},
      {8, std::nullopt, ""},
      {80, 34, "34% · 0:02 elapsed · about 0:05 left · 4.9x"},
      {39, 34, "34% · 0:02 elapsed · about 0:05 left"},
      {20, 34, "34% · 0:05 left"},
      {14, 34, "34%"},
      {2, 34, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(terminal::TimeLine(e, c.cells, c.percent), c.line) << c.cells << (c.percent ? " with %" : "");
  // Before any estimate the time taken stands alone.
  EXPECT_EQ(terminal::TimeLine(terminal::Estimate({0, 0, 75.0, 0}), 12), "1:15 elapsed");
  // "1:15 elapsed" takes exactly 12 cells, so with one less the word goes and the time stays.
  EXPECT_EQ(terminal::TimeLine(terminal::Estimate({0, 0, 75.0, 0}), 11), "1:15");
}

TEST(ProgressClock, ClockTimesRoundDown) {
  // The values lie on both sides of each change of form: 3599.5 is still 59:59, and hours appear
  // from 3600 on. A negative time counts as 0.
  const std::pair<double, const char*> cases[] = {
      {0, "0:00"}, {59.99, "0:59"}, {60, "1:00"}, {3599.5, "59:59"}, {3600, "1:00:00"}, {-4, "0:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(terminal::ClockTime(seconds), text) << seconds;
}

// The match is exact, in case and spaces too. An unknown value gives nullopt, not None, so a
// caller can tell a mistyped setting from an empty one.
TEST(ProgressLogSetting, OnlyStderrAndEmptyMeanSomething) {
  EXPECT_EQ(terminal::ParseProgressLog(""), terminal::ProgressLog::None);
  EXPECT_EQ(terminal::ParseProgressLog("stderr"), terminal::ProgressLog::Stderr);
  for (const char* v : {"STDERR", "stdout", "1", "stderr ", "none", "tty"})
    EXPECT_EQ(terminal::ParseProgressLog(v), std::nullopt) << v;
}

}  // namespace
