// The TOC checks: what libcdio's TOC reader handles as written passes, naming its one data file;
// each statement it would misread is refused with its line and reason.
#include "platform/disc/checks/toc_check.h"

#include <gtest/gtest.h>

#include <string>

namespace disc {
namespace {

TEST(TocCheck, TocsLibcdioReadsAsWrittenPass) {
  // These cover the less usual forms: statement words inside a comment, a word after the track
  // mode, the longest time 99:59:74, a DATAFILE with a byte offset, and a CD_TEXT block, whose
  // lines pass because none starts with a track keyword.
  const char* tocs[] = {
      "CD_DA\nCATALOG \"0761234567890\"\nTRACK AUDIO\nFILE \"/d/disc.bin\" 0 1:00:00\n"
      "TRACK AUDIO\nPREGAP 0:02:00\nFILE \"/d/disc.bin\" 1:00:00 2:00:00\n",
      "// a comment with TRACK and FILE \"x\" in it\nTRACK AUDIO RW\nCOPY\nNO PRE_EMPHASIS\nISRC \"USABC0000001\"\n"
      "SILENCE 0:02:00\nAUDIOFILE \"/d/disc.bin\" 0 99:59:74 // the longest\nSTART 0:01:00\nINDEX 0:30:00\n",
      "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"/d/disc.bin\" #2352 0:05:00\nTRACK AUDIO\nFILE \"/d/disc.bin\" 0:05:00\n",
      "CD_DA\nCD_TEXT {\n  LANGUAGE_MAP { 0 : EN }\n  LANGUAGE 0 {\n    TITLE \"A\"\n  }\n}\nTRACK AUDIO\nFILE \"/d/disc.bin\" 0\n",
  };
  for (const char* toc : tocs) {
    const platform::Result<std::string> file = CheckTocText(toc);
    ASSERT_TRUE(file.ok()) << toc << ": " << file.error();
    // Every text names the same file, so one expected value serves them all, however many tracks
    // repeat it.
    EXPECT_EQ(*file, "/d/disc.bin") << toc;
  }
}

TEST(TocCheck, StatementsLibcdioWouldMisreadAreRefused) {
  std::string hundred;
  for (int t = 0; t < 100; ++t) hundred += "TRACK AUDIO\nFILE \"/d/disc.bin\" 0 0:01:00\n";
  // A valid statement that completes a track, so that a case using it is refused for its own fault
  // and not for a missing data file.
  const std::string file = "FILE \"/d/disc.bin\" 0\n";
  // `toc` is a std::string and not a pointer because many texts are joined from parts. "#12" is
  // refused after FILE since a byte offset belongs to DATAFILE alone. The long name makes a line
  // of 9 + 500 + 3 = 512 characters, above the limit of 500.
  const struct Case {
    std::string toc;
    const char* reason;
  } cases[] = {
      {"ISRC \"USABC0000001\"\nTRACK AUDIO\n" + file, "line 1: ISRC before the first TRACK"},
      {"NO COPY\nTRACK AUDIO\n" + file, "line 1: NO before the first TRACK"},
      {"SILENCE 0:01:00\nTRACK AUDIO\n" + file, "SILENCE before the first TRACK"},
      {hundred, "line 199: a track beyond the 99"},
      {"TRACK\n" + file, "TRACK without a mode"},
      {"TRACK MODE2\n" + file, "TRACK MODE2 is not a supported track mode"},
      {"TRACK MODE2_FORM1\n" + file, "MODE2_FORM1 is not a supported"},
      {"TRACK AUDIO\nFILE \"/d/disc.bin\" 0 100:00:00\n", "\"100:00:00\" is not a time"},
      {"TRACK AUDIO\nFILE \"/d/disc.bin\" 0 0:60:00\n", "\"0:60:00\" is not a time"},
      {"TRACK AUDIO\nFILE \"/d/disc.bin\" 0:00:75\n", "\"0:00:75\" is not a time"},
      {"TRACK AUDIO\nFILE \"/d/disc.bin\" 12345\n", "\"12345\" is not a time"},
      {"TRACK AUDIO\n" + file + "START 2147483647:00:00\n", "line 3: \"2147483647:00:00\" is not a time"},
      {"TRACK AUDIO\n" + file + "START\n", "START without a time"},
      {"TRACK AUDIO\nFILE \"/d/disc.bin\" #12 0\n", "\"#12\" is not a time"},
      {"TRACK AUDIO\nFILE \"/d/disc.bin\" 0 0:01:00 0:02:00\n", "more words than it takes"},
      {"TRACK AUDIO\nSILENCE 0:02:00\nTRACK AUDIO\n" + file, "track 1 has no data file"},
      {"TRACK AUDIO\n" + file + "TRACK AUDIO\n", "track 2 has no data file"},
      {"TRACK AUDIO\n" + file + file, "track 1 names a second data file"},
      {"TRACK AUDIO\n" + file + "TRACK AUDIO\nFILE \"/d/other.bin\" 0\n", "only TOCs with one data file"},
      {"TRACK AUDIO\nISRC \"A\"\nISRC \"B\"\n" + file, "a second ISRC in track 1"},
      {"CATALOG \"0761234567890\"\nCATALOG \"0761234567890\"\nTRACK AUDIO\n" + file, "a second CATALOG"},
      {"TRACK AUDIO\nFILE \"/d/" + std::string(500, 'x') + "\" 0\n", "line 2 is longer than 500"},
      {"CD_DA\n// nothing\n", "holds no TRACK"},
  };
  for (const Case& c : cases) {
    const platform::Result<std::string> checked = CheckTocText(c.toc);
    // Stops here if the text passed, because there would be no error for the next line to search.
    ASSERT_FALSE(checked.ok()) << c.toc;
    // Searches for a fragment, so a case can name the line number where it matters and leave it
    // out elsewhere. The two reasons found at the end of the text, a last track without a data
    // file and no TRACK at all, carry no line number.
    EXPECT_NE(checked.error().find(c.reason), std::string::npos) << c.toc << ": " << checked.error();
  }
}

}  // namespace
}  // namespace disc
