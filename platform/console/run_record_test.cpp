// Run records written and read back: each ending's record as SONDRIFT writes it, the ending
// taken from its word and never from the text, and records that are not whole or not of this
// format refused with a reason.
#include "platform/console/run_record.h"

#include <gtest/gtest.h>

namespace {

using console::AccurateRipSums;
using console::FormatRunRecord;
using console::ParseRunRecord;
using console::RunEnding;
using console::RunRecord;

// The text is written by hand and not by FormatRunRecord, so a key renamed in both the writer and
// the reader still fails here.
TEST(ParseRunRecord, TakesEveryField) {
  const platform::Result<RunRecord> full = ParseRunRecord(
      "sondrift-run-record 1\nfile=TRACK02.wav\naudio=yes\nsectors=500\nfile-crc32=4e38364a\n"
      "read-crc32=9c1f00aa\nread-bytes=1176000\naccuraterip-v1=0d1e2f3a\naccuraterip-v2=4b5c6d7e\nctdb-crc32=00c0ffee\n"
      "peak=0.500000\npeak-sample=16384\nending=complete\nsector=1200\ntext=complete\n");
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full->file, "TRACK02.wav");
  EXPECT_TRUE(full->audio);
  EXPECT_EQ(full->sectors, 500u);
  EXPECT_EQ(full->fileCrc, 0x4e38364au);
  EXPECT_EQ(full->readCrc, 0x9c1f00aau);
  EXPECT_EQ(full->accurateRip, (AccurateRipSums{0x0d1e2f3a, 0x4b5c6d7e}));
  EXPECT_EQ(full->ctdbCrc, 0x00c0ffeeu);
  // Comes from peak-sample, 16384 / 32768, which a double holds exactly, so plain equality is
  // enough. The line "peak=0.500000" plays no part.
  EXPECT_EQ(full->Peak(), 0.5);
  EXPECT_TRUE(full->Complete());
  // A complete run without a failing-sector line leaves the member empty; the required `sector` is
  // not copied into it.
  EXPECT_FALSE(full->failingSector);
}

// Each case ends with the same text, which mentions sector 9000, yet only the first expects 9000.
// That shows the number is taken from failing-sector and never dug out of the text.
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
    const platform::Result<RunRecord> summary = ParseRunRecord(
        std::string("sondrift-run-record 1\nfile=a.wav\npartial=a.partial.wav\naudio=yes\nsectors=3\n"
                    "file-crc32=00000001\n") +
        c.lines + "text=stopped at sector 8823: Read fault. (sector 9000)\n");
    ASSERT_TRUE(summary.ok()) << c.what << ": " << summary.error();
    // The method, not the member of nearly the same name: in the second case the member is empty
    // and the method falls back to `sector`, 8823, because the run was stopped.
    EXPECT_EQ(summary->FailingSector(), c.failing) << c.what;
    EXPECT_EQ(summary->partial, "a.partial.wav") << c.what;
    EXPECT_FALSE(summary->Complete()) << c.what;
    // The record has audio but no read-crc32 or peak-sample line. Both must stay empty, so that
    // "not known" can be told from a checksum or a peak of 0.
    EXPECT_FALSE(summary->readCrc) << c.what;
    EXPECT_FALSE(summary->Peak()) << c.what;
  }
}

// The words and the endings are crossed on purpose: a complete run whose text says "done", and a
// stopped and a signalled one whose text says "complete".
TEST(ParseRunRecord, TakesCompletenessFromTheEndingNeverFromTheText) {
  struct Case {
    const char* lines;
    RunEnding ending;
  } cases[] = {
      {"ending=complete\nsector=9\ntext=done\n", RunEnding::kComplete},
      {"ending=stopped\nsector=9\ntext=complete\n", RunEnding::kStopped},
      {"ending=signal\nsignal=SIGTERM\nsector=9\ntext=complete\n", RunEnding::kSignal},
  };
  for (const Case& c : cases) {
    const platform::Result<RunRecord> record =
        ParseRunRecord(std::string("sondrift-run-record 1\nfile=a.wav\naudio=no\n") + c.lines);
    ASSERT_TRUE(record.ok()) << c.lines << record.error();
    EXPECT_EQ(record->ending, c.ending) << c.lines;
    EXPECT_EQ(record->Complete(), c.ending == RunEnding::kComplete) << c.lines;
  }
}

// What the writer formats, the reader gives back field for field, in every ending.
TEST(FormatRunRecord, IsReadBackAsItWasWritten) {
  RunRecord whole;
  whole.file = "TRACK02.wav";
  whole.audio = true;
  whole.sectors = 500;
  whole.fileCrc = 0x4e38364a;
  // One byte more than two full blocks, so (2049 + 1023) / 1024 asks for three CRCs, the last for
  // a block of a single byte.
  whole.dataBytes = 2049;
  // The first value needs its leading zeros and the second uses all 32 bits, so a lost digit would
  // shift or break the run of digits.
  whole.blockCrcs = {0x0000000a, 0xffffffff, 0x12345678};
  whole.readCrc = 0x9c1f00aa;
  whole.readBytes = 1176000;
  whole.accurateRip = AccurateRipSums{0x0d1e2f3a, 0x4b5c6d7e};
  // The highest value the reader takes; one more is refused, as the test of malformed records
  // shows.
  whole.peakSample = 32768;
  whole.sector = 1200;
  whole.text = "complete";
  // Nearly all defaults, so most lines are left out and the reader has to arrive at the same
  // defaults by itself.
  RunRecord nothing;
  nothing.file = "a.wav";
  nothing.ending = RunEnding::kNoMemory;
  nothing.text = "not enough memory";
  RunRecord stopped = whole;
  stopped.partial = "TRACK02.partial.wav";
  stopped.ending = RunEnding::kStopped;
  stopped.failingSector = 9000;
  // Drops both sums at once, so neither AccurateRip line is written, the other valid state beside
  // having the pair.
  stopped.accurateRip.reset();
  stopped.text = "stopped at sector 8823: Read fault. (sector 9000)";
  stopped.copy = "TRACK02.flac";
  stopped.copyPartial = "TRACK02.partial.flac";
  stopped.copyAudio = true;
  stopped.copyBytes = 1176000;
  // Two boxes, in the order shown (a key that comes more than once).
  stopped.messages = {"Device error: Read fault. (sector 9000)", "File error: Cannot write TRACK02.wav. Disk full"};
  // A copy that is named but holds no audio: copy-audio=no is written without copy-bytes, and the
  // reader must not ask for it.
  RunRecord copyNotKept = nothing;
  copyNotKept.copy = "a.flac";
  RunRecord signal = whole;
  signal.ending = RunEnding::kSignal;
  signal.signal = "SIGTERM";
  // Ranges of several sectors beside ranges of one, since the two are written differently:
  // 2500-2502 with a dash, 3000 without.
  RunRecord damaged = whole;
  damaged.rangeStart = 2250;
  damaged.unreadable = {{2500, 2502}, {3000, 3000}};
  damaged.recovered = {{2600, 2600}};
  damaged.uncertain = {{2700, 2701}};
  damaged.retryReads = 812;
  damaged.agreedSectors = 2240;
  // The endings the six records below do not have; together the two loops go through all seven.
  for (RunEnding ending : {RunEnding::kEmpty, RunEnding::kCancelled, RunEnding::kFileFailure}) {
    RunRecord other = nothing;
    other.ending = ending;
    const platform::Result<RunRecord> back = ParseRunRecord(FormatRunRecord(other));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, other) << FormatRunRecord(other);
  }
  for (const RunRecord& record : {whole, nothing, stopped, signal, copyNotKept, damaged}) {
    const platform::Result<RunRecord> back = ParseRunRecord(FormatRunRecord(record));
    ASSERT_TRUE(back.ok()) << back.error();
    // The defaulted comparison covers every member, so one added to RunRecord but not to the text
    // form fails here once a record in this test sets it.
    EXPECT_EQ(*back, record) << FormatRunRecord(record);
  }
}

// Checks the text itself, because reading it back would not notice a wrong position: the parser
// drops what follows '@'.
TEST(FormatRunRecord, ListsFailingSectorsAndWhereEachLiesInTheRange) {
  RunRecord record;
  record.file = "TRACK02.wav";
  record.text = "complete";
  record.rangeStart = 2250;
  record.unreadable = {{2500, 2502}, {3000, 3000}};
  record.recovered = {{2251, 2251}};
  const std::string text = FormatRunRecord(record);
  // Counted from 2250 at 75 sectors a second: 2500 is 250 in, 3 seconds and 25 frames; 3000 is 750
  // in, exactly 10 seconds; 2251 is one frame in.
  EXPECT_NE(text.find("\nrange-start=2250\nunreadable=2500-2502@00:03.25 3000@00:10.00\nrecovered=2251@00:00.01\n"),
            std::string::npos) << text;
  // 8 is missing, so 7 stands alone between the two joined ranges.
  EXPECT_EQ(console::RangesOfSectors({1, 2, 3, 7, 9, 10}),
            (std::vector<console::SectorRange>{{1, 3}, {7, 7}, {9, 10}}));
}

// Both kinds of line end are tried, '\n' in a name and '\r' in the text. Left in, the '\n' would
// make the rest of the name a line of its own, without a '='.
TEST(FormatRunRecord, KeepsEachFieldOnItsLine) {
  RunRecord record;
  record.file = "two\nlines.wav";
  record.text = "cannot create the file: a\rb";
  const std::string text = FormatRunRecord(record);
  EXPECT_NE(text.find("\nfile=two lines.wav\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\ntext=cannot create the file: a b\n"), std::string::npos) << text;
}

TEST(ParseRunRecord, RefusesWhatIsNotAWholeRecordOfThisFormat) {
  // No audio, so the cases built on it get past the sectors and file CRC and reach the field they
  // spoil.
  const std::string head = "sondrift-run-record 1\nfile=a.wav\naudio=no\n";
  // The block cases need audio=yes, since the block lines are read only then. 1025 bytes ask for
  // two CRCs and get one, 1024 bytes ask for one and get two, and seven digits are no multiple of
  // eight.
  const std::string audio = "sondrift-run-record 1\nfile=a.wav\naudio=yes\nsectors=1\nfile-crc32=00000001\n";
  // A valid ending, so that it is the line before it that is refused.
  const std::string tail = "ending=complete\nsector=9\ntext=x\n";
  struct Case {
    const char* what;
    std::string text;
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
      {"a block CRC short of the data", audio + "data-bytes=1025\nblock-crc32=00000001\n" + tail, "block CRC for each"},
      {"a block CRC past the data", audio + "data-bytes=1024\nblock-crc32=0000000100000002\n" + tail,
       "block CRC for each"},
      {"block CRCs without the size", audio + "block-crc32=00000001\n" + tail, "block CRC for each"},
      {"a block CRC cut short", audio + "data-bytes=1024\nblock-crc32=0000001\n" + tail, "block CRC for each"},
      {"a range backwards", head + "unreadable=9-3@00:00.00\n" + tail, "malformed unreadable"},
      {"a range that is no number", head + "recovered=x@00:00.00\n" + tail, "malformed recovered"},
      {"a copy without copy-audio", head + "copy=a.flac\n" + tail, "without its copy-audio"},
      {"a copy's audio without its bytes", head + "copy=a.flac\ncopy-audio=yes\n" + tail, "without its copy-bytes"},
      {"a block CRC that is no number", audio + "data-bytes=1024\nblock-crc32=0000000g\n" + tail, "block-crc32"},
  };
  for (const Case& c : cases) {
    const platform::Result<RunRecord> summary = ParseRunRecord(c.text);
    ASSERT_FALSE(summary.ok()) << c.what;
    // Looks for a part of the reason only, enough to show that the record was refused for the
    // fault of this case and not for another.
    EXPECT_NE(summary.error().find(c.reason), std::string::npos) << c.what << ": " << summary.error();
  }
}

// The file cannot be opened, so the reason comes from ReadRunRecord itself and the parser is never
// reached. The path and the system's error text follow the words checked here.
TEST(ReadRunRecord, NamesAMissingRecord) {
  const platform::Result<RunRecord> missing = console::ReadRunRecord(testing::TempDir() + "no-such.record");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("sondrift wrote no run record"), std::string::npos) << missing.error();
}

}  // namespace
