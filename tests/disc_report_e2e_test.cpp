// The built program's disc report, byte for byte, and its settings.
#include <gtest/gtest.h>

#include "tests/support/run_program.h"

namespace sondrift_tests {
namespace {

// Runs the built program with a chosen drive and environment and checks what it prints. The two
// report tests share this banner and compare standard output up to the first prompt, where the run
// ends with status 1 for want of answers. Bad settings must instead give status 2, one line on
// standard error and no report, while --help ends with 0.
const char kBanner[] =
    "SONDRIFT ver 1.3 Beta\n"
    "\n"
    "CD-ROM utilities\n"
    "Made by the SONDRIFT and KELP developers\n"
    "\n"
    "Directory of CD Digital Audio in High Sierra format.\n";

TEST(DiscReportE2E, DemoDisc) {
  const ProgramRun run = RunSondrift("demo", "", {});
  EXPECT_EQ(run.exitStatus, 1) << run.err;  // no answers: ends at the first prompt
  // If the prompt never came, find gives npos and the whole output is compared. Times are the
  // sector plus 150, at 75 a second: track 2 at 3075 gives 3225, or 00:43.00, and the end at 18083
  // gives 18233, or 04:03.08.
  EXPECT_EQ(run.out.substr(0, run.out.find("Name of file")),
            std::string("Found CD-ROM drive D: \n"
                        "UPC code : 4006381333931\n") +
                kBanner +
                "Track 01 : 00:02.00       0 Len =   3075 \n"
                "Track 02 : 00:43.00    3075 Len =   4201 \n"
                "Track 03 : 01:39.01    7276 Len =   2626 \n"
                "Track 04 : 02:14.02    9902 Len =   4802 \n"
                "Track 05 : 03:18.04   14704 Len =   3379 \n"
                "Total time : 04:03.08\n"
                "CD-ROM driver status : 000010100\n"
                "sector size (bytes) : 2352\n");
}

// With no drive the report keeps its shape: one track 00 of length 0 at sector -150, which is time
// 00:00.00 just as sector 0 is 00:02.00.
TEST(DiscReportE2E, NoExtensionsInstalled) {
  const ProgramRun run = RunSondrift("none", "", {});
  EXPECT_EQ(run.exitStatus, 1) << run.err;  // no answers: ends at the first prompt
  EXPECT_EQ(run.out.substr(0, run.out.find("Name of file")),
            std::string("CD-ROM drive not found.\n"
                        "UPC code : 0000000000000\n") +
                kBanner +
                "Track 00 : 00:00.00    -150 Len =      0 \n"
                "Total time : 00:00.00\n"
                "CD-ROM driver status : 000000000\n"
                "sector size (bytes) : 0\n");
}

TEST(DiscReportE2E, DriveLetterSetting) {
  const ProgramRun run = RunSondrift("demo", "", {}, {.env = {{"SONDRIFT_DRIVE_LETTER", "g"}}});
  // The 23 characters are the whole first line with its trailing space and newline. The letter is
  // set in lower case and printed in upper case.
  EXPECT_EQ(run.out.substr(0, 23), "Found CD-ROM drive G: \n");
}

TEST(DiscReportE2E, UnusableSettingsStopBeforeTheReport) {
  struct Case {
    std::map<std::string, std::string> env;
    // Text that standard error must contain: just the setting's name, or also the reason where the
    // case is about which reason is given. The 20-digit offset overflows 64 bits and must still be
    // reported as out of range, not as a malformed number.
    const char* mentions;
  } cases[] = {
      {{{"SONDRIFT_DOS_MEMORY", "lots"}}, "SONDRIFT_DOS_MEMORY"},
      {{{"SONDRIFT_DOS_MEMORY", "99999999"}}, "SONDRIFT_DOS_MEMORY"},
      {{{"SONDRIFT_DRIVE_LETTER", "DE"}}, "SONDRIFT_DRIVE_LETTER"},
      {{{"SONDRIFT_DRIVE", "/nonexistent/disc.cue"}}, "/nonexistent/disc.cue"},
      {{{"SONDRIFT_PROGRESS", "stdout"}}, "SONDRIFT_PROGRESS"},
      {{{"SONDRIFT_DISC_PROGRESS", "2/2 0/9 1.0"}}, "SONDRIFT_DISC_PROGRESS: tracks done must be fewer"},
      {{{"SONDRIFT_DISC_PROGRESS", "1/2 0/9"}}, "SONDRIFT_DISC_PROGRESS: not DONE/TOTAL"},
      {{{"SONDRIFT_READ_OFFSET", "5881"}}, "SONDRIFT_READ_OFFSET: '5881': not within -5880 to +5880"},
      {{{"SONDRIFT_READ_OFFSET", "-5881"}}, "SONDRIFT_READ_OFFSET: '-5881'"},
      {{{"SONDRIFT_READ_OFFSET", "99999999999999999999"}}, "not within -5880 to +5880"},
      {{{"SONDRIFT_READ_OFFSET", "6 samples"}}, "SONDRIFT_READ_OFFSET: '6 samples': not a whole number"},
      {{{"SONDRIFT_READ_OFFSET", "++6"}}, "SONDRIFT_READ_OFFSET: '++6'"},
      {{{"SONDRIFT_READ_OFFSET", "6.5"}}, "SONDRIFT_READ_OFFSET: '6.5'"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunSondrift("", "", {}, {.env = c.env});
    EXPECT_EQ(run.exitStatus, 2) << c.mentions;
    // Nothing printed shows that the setting was refused before the report began.
    EXPECT_EQ(run.out, "") << c.mentions;
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
    // Holds for empty output too, since npos equals size() - 1 wrapped around; the search for the
    // mention above rules that out.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }
}

TEST(DiscReportE2E, HelpListsTheSettings) {
  const ProgramRun run = RunSondrift("", "", {}, {.args = {"--help"}});
  EXPECT_EQ(run.exitStatus, 0);
  // The space after SONDRIFT_DRIVE matters: without it the longer names SONDRIFT_DRIVE_MODEL and
  // SONDRIFT_DRIVE_LETTER would satisfy the search.
  for (const char* setting :
       {"SONDRIFT_DRIVE ", "SONDRIFT_DRIVE_MODEL", "SONDRIFT_DOS_MEMORY", "SONDRIFT_DRIVE_LETTER", "SONDRIFT_PROGRESS",
        "SONDRIFT_READ_OFFSET"})
    EXPECT_NE(run.out.find(setting), std::string::npos) << setting;
}

}  // namespace
}  // namespace sondrift_tests
