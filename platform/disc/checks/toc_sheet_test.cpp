// A cdrdao TOC's statements and layout: what cdrdao reads (CD-TEXT of the first language, escapes,
// comments, sample and frame units) is read so, and what it refuses is refused with the line and
// the reason (the TOC image's test holds the layouts against cdrdao's own).
#include "platform/disc/checks/toc_sheet.h"

#include <gtest/gtest.h>

#include "platform/disc/checks/toc_layout.h"

namespace disc {
namespace {

// Every named file holds 1000 sectors of raw data; "missing" is not there.
platform::Result<TocLayout> LayOut(const std::string& text) {
  const platform::Result<TocSheet> sheet = ReadTocSheet(text);
  if (!sheet.ok()) return sheet.failure();
  return LayOutToc(*sheet, [](const std::string& name) -> platform::Result<TocFileData> {
    if (name == "missing") return platform::Failure{"it names the data file \"missing\", which does not exist"};
    // 2,352,000 bytes of raw, big-endian data are 588,000 samples, or 0:13:25 as a time (13 * 75 +
    // 25 = 1000 sectors). The refusal cases for starts and lengths sit just past this bound:
    // 0:13:26 is sector 1001, and 0:13:24 with 0:00:02 ends there.
    return TocFileData{false, 0, 1000 * 2352};
  });
}

TEST(TocSheet, ReadsTextUnitsAndPiecesAsCdrdaoDoes) {
  // A raw string literal, so the backslashes reach the TOC's own reader unchanged. The map's "1:9"
  // checks that two numbers with a colon are not taken for a time.
  const platform::Result<TocLayout> layout = LayOut(R"(CD_DA // a comment, "with quotes"
FIRST_TRACK_NO 7
CD_TEXT {
  LANGUAGE_MAP { 0 : EN 1:9 }
  LANGUAGE 1 { TITLE "other language" }
  LANGUAGE 0 {
    TITLE "Caf\351 \"//\" \\"
    PERFORMER "P"
    SIZE_INFO { 1, 2, 3 }
    GENRE { 0, 1 } "Pop"
  }
}
TRACK AUDIO
CD_TEXT { LANGUAGE 0 { TITLE "One" PERFORMER "Q" } }
FOUR_CHANNEL_AUDIO
COPY
NO COPY
PRE_EMPHASIS
FILE "a.bin" 0 588
AUDIOFILE "a.bin" SWAP #4 1 0:0:1
TRACK MODE1 RW
DATAFILE "a.bin" 4096
TRACK MODE2_FORM1
DATAFILE "a.bin" 0:00:02
END 0:00:01
)");
  // Must stop the test on failure, as the lines below read the layout's value.
  ASSERT_TRUE(layout.ok()) << layout.error();
  // The octal escape 351 is 3 * 64 + 5 * 8 + 1 = 233, the byte 0xe9. The "//" inside the quotes
  // starts no comment, and the title of language 1, which comes first, is not taken.
  EXPECT_EQ(layout->title, "Caf\xe9 \"//\" \\");
  EXPECT_EQ(layout->performer, "P");
  ASSERT_EQ(layout->tracks.size(), 3u);
  const TocLayoutTrack& one = layout->tracks[0];
  EXPECT_EQ(one.number, 7);
  // Numbers count up from FIRST_TRACK_NO: 7, 8, 9.
  EXPECT_EQ(layout->tracks[2].number, 9);
  EXPECT_EQ(one.title, "One");
  EXPECT_EQ(one.control, 0x09);  // four channels, pre-emphasis, copy cleared again
  ASSERT_EQ(one.runs.size(), 2u);
  EXPECT_EQ(one.runs[0].bytes, 588 * 4);
  // Four bytes skipped by #4, then a start of one sample, which is 4 bytes.
  EXPECT_EQ(one.runs[1].fileByte, 4 + 4);
  EXPECT_EQ(one.runs[1].bytes, 588 * 4);
  EXPECT_TRUE(one.runs[0].swapPairs);    // raw audio is big-endian
  EXPECT_FALSE(one.runs[1].swapPairs);   // unless SWAP
  // Two pieces of 588 samples fill one sector each.
  EXPECT_EQ(one.sectors, 2);
  EXPECT_EQ(layout->tracks[1].blockBytes, 2048u + 96u);
  // 4096 / 2144 is a little under 2, so the second sector is filled up with zeros.
  EXPECT_EQ(layout->tracks[1].sectors, 2);  // 4096 bytes of 2144-byte blocks
  EXPECT_EQ(layout->tracks[1].control, 0x04);
  // The two tracks before it take two sectors each.
  EXPECT_EQ(layout->tracks[2].begin, 4);
  // A length of 0:00:02 is two blocks of 2048 bytes; the END after it takes nothing away.
  EXPECT_EQ(layout->tracks[2].sectors, 2);
  EXPECT_EQ(layout->leadOut, 6);
}

TEST(TocSheet, WhatCdrdaoRefusesIsRefusedWithItsLine) {
  std::string hundred;
  for (int t = 0; t < 100; ++t) hundred += "TRACK AUDIO\nFILE \"a\" 0 1\n";
  const struct Case {
    std::string toc;
    const char* reason;
  } cases[] = {
      {"CD_DA\n// nothing\n", "holds no TRACK"},
      {"ISRC \"USABC0000001\"\nTRACK AUDIO\nFILE \"a\" 0\n", "line 1: \"ISRC\" where a header statement"},
      {"CATALOG \"12345\"\nTRACK AUDIO\nFILE \"a\" 0\n", "line 1: the catalog number \"12345\" is not 13 digits"},
      {"CATALOG 0761234567890\nTRACK AUDIO\nFILE \"a\" 0\n", "\"0761234567890\" where a quoted string should stand"},
      {"TRACK AUDIO\nISRC \"US-AB-C00001\"\nFILE \"a\" 0\n", "line 2: the ISRC \"US-AB-C00001\" is not of the form"},
      {"TRACK MODE3\nFILE \"a\" 0\n", "\"MODE3\" where a track mode"},
      {"TRACK\n", "the TOC ends where a track mode"},
      {hundred, "line 199: a track beyond the 99"},
      {"FIRST_TRACK_NO 99\nTRACK AUDIO\nFILE \"a\" 0 1\nTRACK AUDIO\nFILE \"a\" 0 1\n", "line 4: a track beyond the 99"},
      {"FIRST_TRACK_NO 0\nTRACK AUDIO\nFILE \"a\" 0 1\n", "the first track number is not one of 1 to 99"},
      {"TRACK MODE0\nDATAFILE \"a\" 0\n", "\"MODE0\" where a track mode"},
      {"TRACK MODE1\nFILE \"a\" 0\n", "line 2: FILE and AUDIOFILE are for audio tracks only"},
      {"TRACK AUDIO\nFILE \"a\" 0 0:01:00\nZERO 0:00:10\n", "line 3: FILE, AUDIOFILE and SILENCE"},
      {"TRACK AUDIO\nFILE \"a\" 0 0:01:00\nPREGAP 0:00:02\n", "line 3: PREGAP after the track's data"},
      {"TRACK AUDIO\nSTART 0:00:01\nFILE \"a\" 0\nSTART\n", "line 4: the track's pregap is already given"},
      {"TRACK AUDIO\nFIFO \"f\" 100\n", "a FIFO"},
      {"TRACK AUDIO\nFILE \"-\" 0\n", "standard input"},
      {"TRACK AUDIO\nFILE \"a\" 0:60:00\n", "line 2: \"0:60:00\": seconds of 60 or more"},
      {"TRACK AUDIO\nFILE \"a\" 0:0:75\n", "frames of 75 or more"},
      {"TRACK MODE1 RW\nDATAFILE \"a\" 999999999999999:00:00\n", "a time too long"},
      {"TRACK AUDIO\nFILE \"a\" 1:00\n", "\":\" where a track statement"},
      {"TRACK AUDIO\nFILE \"a\" 0 1234567890123456\n", "a number too long"},
      {"TRACK AUDIO\nFILE \"a\" 0 " + std::string(100, '3') + "\n", "a number too long"},
      {"TRACK AUDIO\nFILE \"a\n\" 0\n", "line 2: a string runs past the end of its line"},
      {"TRACK AUDIO\nFILE \"a\" 0 @\n", "\"@\" belongs to no word"},
      {"TRACK AUDIO\nFILE \"missing\" 0\n", "line 2: it names the data file \"missing\", which does not exist"},
      {"TRACK AUDIO\nFILE \"a\" 0:13:26\n", "line 2: it starts past the end of the data of \"a\""},
      {"TRACK AUDIO\nFILE \"a\" 0:13:24 0:00:02\n", "runs past the end of the data"},
      {"TRACK AUDIO\nDATAFILE \"a\" #2352 0:13:25\n", "runs past the end of the data"},
      {"TRACK AUDIO\nSILENCE 0\n", "line 1: track 1 holds no data"},
      {"TRACK AUDIO\nFILE \"a\" 0 0:00:10\nSTART 0:00:10\n", "track 1's START lies at or past its end"},
      {"TRACK AUDIO\nFILE \"a\" 0 0:00:10\nSTART 0:00:02\nINDEX 0:00:08\n", "an INDEX of track 1 lies outside it"},
      {"TRACK AUDIO\nSILENCE 99:59:74\nTRACK AUDIO\nSILENCE 0:00:02\n", "line 3: the disc runs past 99:59:74"},
  };
  for (const Case& c : cases) {
    const platform::Result<TocLayout> layout = LayOut(c.toc);
    // Ends the test at the first TOC that is wrongly accepted, because error() below needs a
    // failure; the text is printed to tell which case it was.
    ASSERT_FALSE(layout.ok()) << c.toc;
    // Only expected, not asserted, so one wrong message does not hide those of the later cases.
    EXPECT_NE(layout.error().find(c.reason), std::string::npos) << c.toc << ": " << layout.error();
  }
}

}  // namespace
}  // namespace disc
