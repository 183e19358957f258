// The summary lines SONDRIFT writes, with and without the checksums of the audio as read, and
// the lines that are not summaries.
#include <gtest/gtest.h>

#include "ripper/run_summary.h"

namespace {

// Three forms: with all checksums, without the AccurateRip sums, and with the file's CRC alone.
TEST(ParseRunSummary, TakesEachFormOfTheLine) {
  const std::optional<RunSummary> full = ParseRunSummary(
      "sondrift: song.wav: 2626 sectors (0:35.01) of audio, CRC-32 4e38364a; read CRC-32 9c1f00aa, "
      "AccurateRip v1 0d1e2f3a v2 4b5c6d7e; complete");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->file, "song.wav");
  EXPECT_TRUE(full->audio);
  EXPECT_EQ(full->sectors, 2626u);
  EXPECT_EQ(full->fileCrc, 0x4e38364au);
  EXPECT_EQ(full->readCrc, 0x9c1f00aau);
  EXPECT_EQ(full->accurateRip, (AccurateRipSums{0x0d1e2f3a, 0x4b5c6d7e}));
  EXPECT_TRUE(full->Complete());
  EXPECT_FALSE(full->failingSector);

  // The file name itself holds a colon and a blank, and must come back whole as "a: b.wav". The
  // read CRC of ffffffff checks that all 32 bits survive.
  const std::optional<RunSummary> readOnly = ParseRunSummary(
      "sondrift: a: b.wav: 75 sectors (0:01.00) of audio, CRC-32 00000001; read CRC-32 ffffffff; "
      "stopped at sector 8823: Read fault. (sector 9000)");
  ASSERT_TRUE(readOnly);
  EXPECT_EQ(readOnly->file, "a: b.wav");
  EXPECT_EQ(readOnly->readCrc, 0xffffffffu);
  EXPECT_FALSE(readOnly->accurateRip);
  EXPECT_EQ(readOnly->ending, "stopped at sector 8823: Read fault. (sector 9000)");
  // The sector in brackets wins over 8823, where the run stopped.
  EXPECT_EQ(readOnly->failingSector, 9000);

  const std::optional<RunSummary> plain =
      ParseRunSummary("sondrift: TRACK01.wav: 975 sectors (0:13.00) of audio, CRC-32 cd6a7467; complete");
  ASSERT_TRUE(plain);
  // A checksum the line does not give is unset, not zero.
  EXPECT_FALSE(plain->readCrc);
  EXPECT_EQ(plain->fileCrc, 0xcd6a7467u);
}

// The first and third endings name no sector in brackets, so the place of the stop is expected: 12
// and 40. The cancelled run mentions sector 0 but has no failing sector, since nothing failed to
// read.
TEST(ParseRunSummary, EndingsWithoutAudioAndTheSectorAFaultNames) {
  const struct {
    const char* line;
    bool audio;
    std::optional<std::int64_t> failing;
  } cases[] = {
      {"sondrift: x.wav: nothing extracted; stopped at sector 12: Sector not found.", false, 12},
      {"sondrift: x.wav: no audio read, the file is left as it was; cancelled at sector 0", false, std::nullopt},
      {"sondrift: x.wav: 10 sectors (0:00.13) of audio, CRC-32 00000000; stopped at sector 40: data "
       "synchronisation lost", true, 40},
  };
  for (const auto& c : cases) {
    const std::optional<RunSummary> s = ParseRunSummary(c.line);
    ASSERT_TRUE(s) << c.line;
    EXPECT_EQ(s->audio, c.audio) << c.line;
    EXPECT_EQ(s->failingSector, c.failing) << c.line;
    EXPECT_FALSE(s->Complete()) << c.line;
  }
}

TEST(LastRunSummary, IsTheLastSummaryAmongOtherNotes) {
  // Lines that begin like a summary but do not fit either form give no result.
  EXPECT_FALSE(LastRunSummary("sondrift: a note\nsondrift: another\n"));
  // The CRC has only seven digits, so the whole line is refused.
  EXPECT_FALSE(ParseRunSummary("sondrift: x.wav: 10 sectors (0:00.13) of audio, CRC-32 0000000; complete"));
  // The first line ends in a carriage return and newline, a note stands between, and the last
  // summary has no line end at all; it must still be found.
  const std::optional<RunSummary> last = LastRunSummary(
      "sondrift: first.wav: 1 sectors (0:00.01) of audio, CRC-32 00000001; complete\r\n"
      "sondrift: the answer was taken\n"
      "sondrift: second.wav: 2 sectors (0:00.02) of audio, CRC-32 00000002; complete");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->file, "second.wav");
}

}  // namespace
