// The sheet text handed to libcdio: tracks renumbered from 1 when a sheet starts above track 1.
#include "platform/disc/checks/image_sheet.h"

#include <gtest/gtest.h>

namespace disc {
namespace {

TEST(CueTracksFromOne, RenumbersOnlyTheTrackNumbersOfSheetsStartingAboveOne) {
  const struct Case {
    const char* sheet;
    const char* want;  // nullptr: unchanged
    int offset;
  } cases[] = {
      {"FILE \"a.bin\" BINARY\n  TRACK 99 AUDIO\n    INDEX 01 00:00:00\n",
       "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", 98},
      {"TRACK 04 AUDIO\nTITLE \"TRACK 07\"\nTRACK 02 MODE1/2352\nTRACK 3 AUDIO\n",
       "TRACK 01 AUDIO\nTITLE \"TRACK 07\"\nTRACK 02 MODE1/2352\nTRACK 03 AUDIO\n", 3},
      {"TRACK\t70y AUDIO\r\nTRACK 71 AUDIO\r\n", "TRACK\t01 AUDIO\r\nTRACK 02 AUDIO\r\n", 69},
      {"\"TRACK\" 05 AUDIO\nTRACK 03 AUDIO\n", "\"TRACK\" 05 AUDIO\nTRACK 01 AUDIO\n", 2},  // quotes are not special
      {"TRACK 01 AUDIO\nTRACK 05 AUDIO\n", nullptr, 0},
      {"REM no tracks\n", nullptr, 0},
      {"TRACK 05 AUDIO\nTRACK 100 AUDIO\n", nullptr, 0},  // libcdio refuses track 100 itself
      {"TRACK 00 AUDIO\n", nullptr, 0},
      {"TRACK x AUDIO\n", nullptr, 0},
  };
  for (const Case& c : cases) {
    int offset = -1;
    EXPECT_EQ(CueTracksFromOne(c.sheet, offset), c.want ? c.want : c.sheet) << c.sheet;
    EXPECT_EQ(offset, c.offset) << c.sheet;
  }
}

}  // namespace
}  // namespace disc
