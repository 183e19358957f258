// Run records read back: each ending's record as SONDRIFT writes it, and records that are not
// whole or not of this format refused with a reason.
#include "ripper/run_record.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The record also holds read-bytes and a decimal peak, which the summary does not take: the peak
// comes from peak-sample.
TEST(ParseRunRecord, TakesEveryField) {
  const platform::Result<RunSummary> full = ParseRunRecord(
      "sondrift-run-record 1\nfile=TRACK02.wav\naudio=yes\nsectors=500\nfile-crc32=4e38364a\n"
      "read-crc32=9c1f00aa\nread-bytes=1176000\naccuraterip-v1=0d1e2f3a\naccuraterip-v2=4b5c6d7e\n"
      "peak=0.500000\npeak-sample=16384\nending=complete\nsector=1200\ntext=complete\n");
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full->file, "TRACK02.wav");
  EXPECT_TRUE(full->audio);
  EXPECT_EQ(full->sectors, 500u);
  EXPECT_EQ(full->fileCrc, 0x4e38364au);
  EXPECT_EQ(full->readCrc, 0x9c1f00aau);
  EXPECT_EQ(full->accurateRip, (AccurateRipSums{0x0d1e2f3a, 0x4b5c6d7e}));
  // Exact comparison works, because 16384 / 32768 is a power of two and has no rounding.
  EXPECT_EQ(full->peak, 0.5);
  EXPECT_TRUE(full->Complete());
  // sector=1200 only tells where the run ended; after a complete run it is no failing sector.
  EXPECT_FALSE(full->failingSector);
}

// The cases differ only in the lines for the ending and the sectors. All share one text that names
// sector 9000, so the second case, which expects 8823, shows that the failing sector is taken from
// the fields and not from the text.
TEST(ParseRunRecord, TellsTheFailingSectorOfAStoppedRun) {
  struct Case {
    const char* what;
    const char* lines;
    std::optional<std::int64_t> failing;
  } cases[] = {
      {"named by the drive", "ending=stopped\nsector=8823\nfailing-sector=9000\n", 9000},
      {"not named: where it stopped", "ending=stopped\nsector=8823\n", 8823},
      {"a cancel names none", "ending=cancelled\nsector=8823\n", std::nullopt},
      {"nor a file that took no more", "ending=file-failure\nsector=8823\n", std::nullopt},
  };
  for (const Case& c : cases) {
    const platform::Result<RunSummary> summary = ParseRunRecord(
        std::string("sondrift-run-record 1\nfile=a.wav\npartial=a.partial.wav\naudio=yes\nsectors=3\n"
                    "file-crc32=00000001\n") +
        c.lines + "text=stopped at sector 8823: Read fault. (sector 9000)\n");
    ASSERT_TRUE(summary.ok()) << c.what << ": " << summary.error();
    EXPECT_EQ(summary->failingSector, c.failing) << c.what;
    EXPECT_EQ(summary->partial, "a.partial.wav") << c.what;
    EXPECT_FALSE(summary->Complete()) << c.what;
    // These lines are not in the record, so the values stay unset instead of becoming zero.
    EXPECT_FALSE(summary->readCrc) << c.what;
    EXPECT_FALSE(summary->peak) << c.what;
  }
}

// Apart from the first two cases and the one about audio, the texts start from a head with
// audio=no, so that no sectors or file CRC are asked for and the fault under test is the one
// reported.
TEST(ParseRunRecord, RefusesWhatIsNotAWholeRecordOfThisFormat) {
  const std::string head = "sondrift-run-record 1\nfile=a.wav\naudio=no\n";
  struct Case {
    const char* what;
    std::string text;
    // A part of the expected reason. The order of the checks matters for it: the line "garbage" is
    // reported although the ending, sector and text are missing too, because lines are split
    // before required keys are looked for.
    const char* reason;
  } cases[] = {
      {"empty", "", "is not of the form"},
      {"another version", "sondrift-run-record 2\n", "is not of the form"},
      {"cut short", head + "ending=complete\nsector=9\n", "lacks its text line"},
      {"no ending", head + "sector=9\ntext=x\n", "lacks its ending line"},
      {"an unknown ending", head + "ending=done\nsector=9\ntext=x\n", "does not know: done"},
      {"audio without sectors", "sondrift-run-record 1\nfile=a\naudio=yes\nending=complete\nsector=1\ntext=x\n",
       "without its sectors"},
      {"a short checksum", head + "read-crc32=abc\nending=complete\nsector=9\ntext=x\n", "read-crc32"},
      {"one AccurateRip sum", head + "accuraterip-v1=00000000\nending=complete\nsector=9\ntext=x\n", "AccurateRip"},
      {"a peak past full scale", head + "peak-sample=32769\nending=complete\nsector=9\ntext=x\n", "peak-sample"},
      {"a line without =", head + "garbage\n", "no key=value"},
      {"a sector that is no number", head + "ending=complete\nsector=x\ntext=x\n", "no sector"},
  };
  for (const Case& c : cases) {
    const platform::Result<RunSummary> summary = ParseRunRecord(c.text);
    ASSERT_FALSE(summary.ok()) << c.what;
    EXPECT_NE(summary.error().find(c.reason), std::string::npos) << c.what << ": " << summary.error();
  }
}

// A file that cannot be opened gets a reason of its own, apart from those for a malformed record.
TEST(ReadRunRecord, NamesAMissingRecord) {
  const platform::Result<RunSummary> missing = ReadRunRecord(testing::TempDir() + "no-such.record");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("sondrift wrote no run record"), std::string::npos) << missing.error();
}

TEST(RunRecordFolder, IsPrivateAndGoesWithEverythingInIt) {
  std::string path;
  {
    const RunRecordFolder folder;
    // Stop here if there is no folder: with an empty path, RecordPath() would name a file in the
    // root directory.
    ASSERT_FALSE(folder.Path().empty()) << folder.Error();
    // Copied out, because the folder object is gone when the last check needs the path.
    path = folder.Path();
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms::owner_all);
    // A file is left inside on purpose: removing only an empty folder would fail here, so this
    // proves that the contents go too.
    std::FILE* f = std::fopen(folder.RecordPath().c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  // The block above has ended, so the destructor has run.
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
