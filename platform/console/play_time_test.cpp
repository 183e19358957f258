// Lengths read as the directory's start times: minutes, seconds and frames, never hundredths.
#include "platform/console/play_time.h"

#include <gtest/gtest.h>

namespace {

TEST(PlayTime, CountsMinutesSecondsAndFramesAsTheDirectoryDoes) {
  const struct {
    std::uint64_t sectors;
    const char* text;
  } cases[] = {
      {0, "00:00.00"},
      {74, "00:00.74"},      // the last frame of a second, not 0.98 s
      {75, "00:01.00"},
      {2626, "00:35.01"},
      {4499, "00:59.74"},
      {4500, "01:00.00"},
      {449999, "99:59.74"},  // the longest a disc's address holds
      {450000, "100:00.00"},
      {4294967295ull, "954437:10.45"},
  };
  for (const auto& c : cases) EXPECT_EQ(console::PlayTime(c.sectors), c.text) << c.sectors;
}

}  // namespace
