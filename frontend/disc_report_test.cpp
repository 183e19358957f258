// The disc report's formats, on discs that no drive produces.
#include "frontend/disc_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "frontend/fake_kelp.h"

namespace {

// Runs ReportDisc with standard output caught, and returns what it printed.
std::string Report(ProgramState& state) {
  // Text still buffered from before would otherwise land in the captured output.
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  ReportDisc(state);
  return ::testing::internal::GetCapturedStdout();
}

// Cuts out the track lines and the total time. The 8 is the length of "format.\n", the end of the
// banner.
std::string Directory(const std::string& report) {
  const std::size_t begin = report.find("format.\n") + 8;
  return report.substr(begin, report.find("CD-ROM driver status") - begin);
}

// Track 2 starts at 03:10.42, which is 190 * 75 + 42 = 14292 frames, less 150 gives sector 14142.
// The lead-out at 05:00.00 is sector 22350, so the track is 22350 - 14142 = 8208 sectors long.
TEST(DiscReport, WholeReportOfTheWorkedExample) {
  g_fakeDisc = {};
  g_fakeDisc.nFirst = 1;
  g_fakeDisc.nLast = 2;
  g_fakeDisc.dwLeadOut = 0x050000;
  g_fakeDisc.starts = {{1, 0x000200}, {2, 0x030A2A}};
  ProgramState state;
  EXPECT_EQ(Report(state),
            "Found CD-ROM drive D: \n"
            "UPC code : 0000000000000\n"
            "SONDRIFT ver 1.3 Beta\n"
            "\n"
            "CD-ROM utilities\n"
            "Made by the SONDRIFT and KELP developers\n"
            "\n"
            "Directory of CD Digital Audio in High Sierra format.\n"
            "Track 01 : 00:02.00       0 Len =  14142 \n"
            "Track 02 : 03:10.42   14142 Len =   8208 \n"
            "Total time : 05:00.00\n"
            "CD-ROM driver status : 000010100\n"
            "sector size (bytes) : 2352\n");
  // One past the last track, the table holds the lead-out.
  EXPECT_EQ(state.trackTable[3], 0x050000u);
}

// Pins the listing where numbers go negative, the track range is empty or a field outgrows its
// width. A start of 00:00.00 lies 150 frames before sector 0 and prints as -150. A lead-out at 255
// minutes gives 255 * 4500 - 150 = 1147350, seven digits in a six-wide field, which widens instead
// of cutting.
TEST(DiscReport, DegenerateDiscs) {
  struct Case {
    const char* what;
    std::uint8_t first, last;
    std::uint32_t leadOut;
    std::map<int, std::uint32_t> starts;
    const char* directory;
  } cases[] = {
      {"single track", 1, 1, 0x3A0000, {{1, 0x000200}}, "Track 01 : 00:02.00       0 Len = 260850 \nTotal time : 58:00.00\n"},
      {"start before 00:02.00", 5, 5, 0x000200, {{5, 0x000000}}, "Track 05 : 00:00.00    -150 Len =    150 \nTotal time : 00:02.00\n"},
      {"drive that answers nothing", 0, 0, 0, {}, "Track 00 : 00:00.00    -150 Len =      0 \nTotal time : 00:00.00\n"},
      {"first above last by one", 3, 2, 0x010000, {}, "Total time : 01:00.00\n"},
      {"first far above last", 200, 3, 0x010000, {}, "Total time : 01:00.00\n"},
      {"seven-digit lengths", 1, 1, 0xFF0000, {{1, 0x000200}}, "Track 01 : 00:02.00       0 Len = 1147350 \nTotal time : 255:00.00\n"},
  };
  for (const Case& c : cases) {
    // The fake disc is shared by all tests, so each case starts from a fresh one.
    g_fakeDisc = {};
    g_fakeDisc.nFirst = c.first;
    g_fakeDisc.nLast = c.last;
    g_fakeDisc.dwLeadOut = c.leadOut;
    g_fakeDisc.starts = c.starts;
    ProgramState state;
    EXPECT_EQ(Directory(Report(state)), c.directory) << c.what;
  }
}

TEST(DiscReport, NoDrive) {
  g_fakeDisc = {};
  g_fakeDisc.cDrive = 0;
  ProgramState state;
  // The expected line is 24 characters long with its line end; the rest of the report is not
  // compared.
  EXPECT_EQ(Report(state).substr(0, 24), "CD-ROM drive not found.\n");
}

TEST(DiscReport, EveryTrackIsAskedForOnceInOrder) {
  g_fakeDisc = {};
  g_fakeDisc.nFirst = 1;
  g_fakeDisc.nLast = 99;
  // The shift puts the track number in the minutes byte, so each track lasts one minute, or 4500
  // sectors.
  for (int t = 1; t <= 99; ++t) g_fakeDisc.starts[t] = static_cast<std::uint32_t>(t) << 16;
  g_fakeDisc.dwLeadOut = 100 << 16;
  ProgramState state;
  const std::string report = Report(state);
  EXPECT_EQ(g_fakeDisc.nTrackInfoCalls, 99);
  // Track 99 starts at 99 * 4500 - 150 = 445350, and the lead-out at 100 minutes closes it.
  EXPECT_NE(report.find("Track 99 : 99:00.00  445350 Len =   4500 \n"), std::string::npos);
}

}  // namespace
