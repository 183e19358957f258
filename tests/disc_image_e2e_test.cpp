// The built program's disc report for disc images, line by line against what libcdio's own
// cd-info says of the same image; and images that cannot be used stop the program cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/support/program_lookup.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/test_disc.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

// Runs the built program on disc images and holds its printed report against cd-info's listing of
// the same image. ParseReport and CdInfo turn the two texts into the same DiscReport, so the tests
// compare plain values. A run that prints its report still ends with status 1, because no answers
// are given at the prompt; status 2 means the image was refused. The fixture makes the folder
// "elsewhere" first, and most runs start there, so that paths are not resolved beside the image by
// luck.
struct TrackLine {
  int number;
  std::string msf;  // MM:SS.FF
  long sector;
  long length;
  bool operator==(const TrackLine&) const = default;
};

// A line that is not found leaves its member empty, so a missing report line shows up as a
// mismatch in the comparison.
struct DiscReport {
  std::string upc;
  std::vector<TrackLine> tracks;
  std::string total;
};

// gtest finds this operator through the argument's namespace and uses it to print mismatched
// tracks readably; without it a failure would show raw bytes.
std::ostream& operator<<(std::ostream& os, const TrackLine& t) {
  return os << "track " << t.number << " " << t.msf << " " << t.sector << " len " << t.length;
}

// The report's UPC, track and total lines.
DiscReport ParseReport(const std::string& out) {
  DiscReport r;
  // regex_match needs the whole line, so the space after the length is part of the format checked:
  // a line without it is not counted as a track. The sector may be negative.
  static const std::regex track(R"(Track (\d\d) : (\d\d:\d\d\.\d\d) +(-?\d+) Len = +(-?\d+) )");
  static const std::regex total(R"(Total time : (\d\d:\d\d\.\d\d))");
  static const std::regex upc(R"(UPC code : (.*))");
  std::istringstream in(out);
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_match(line, m, track))
      r.tracks.push_back({std::stoi(m[1]), m[2], std::stol(m[3]), std::stol(m[4])});
    else if (std::regex_match(line, m, total))
      r.total = m[1];
    else if (std::regex_match(line, m, upc))
      r.upc = m[1];
  }
  return r;
}

// What cd-info says of an image, in the report's terms: each track's start as MM:SS.FF and
// sector, lengths from one start to the next, the lead-out as the total time, the MCN as the UPC.
DiscReport CdInfo(const std::string& image, const std::string& folder) {
  ProgramOptions options;
  // The switches leave out the drive details, the CDDB lookup and the file system analysis, so
  // only the track list and the MCN matter here.
  options.args = {"--no-device-info", "--no-cddb", "--no-analyze", "-i", image};
  options.workingDirectory = folder;
  const ProgramRun run = RunProgram(FindOnPath("cd-info"), options);
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
  // After a failed run the parsing below simply finds fewer lines.
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  // The lead-out is matched as an entry like the tracks, because its start closes the last track's
  // length.
  static const std::regex entry(R"( *(\d+): (\d\d):(\d\d):(\d\d)  (\d+) (audio|data|leadout).*)");
  static const std::regex mcn(R"(Media Catalog Number \(MCN\): *(.*))");
  std::vector<std::pair<int, std::pair<std::string, long>>> entries;
  DiscReport r;
  // The report prints thirteen zeros for a disc without a catalog number, so that is the value
  // unless a proper MCN is found.
  r.upc = "0000000000000";
  std::istringstream in(run.out);
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_match(line, m, entry)) {
      // The cast to 32 bits brings a negative sector back: 4294967221 becomes -75.
      const long sector = static_cast<std::int32_t>(std::stoull(m[5]));  // cd-info prints LSNs unsigned
      entries.push_back({std::stoi(m[1]), {m[2].str() + ":" + m[3].str() + "." + m[4].str(), sector}});
    } else if (std::regex_match(line, m, mcn) && std::regex_match(m[1].str(), std::regex("[0-9]{13}"))) {
      // The inner match of the thirteen digits takes no result object, so m still holds the MCN
      // captured from the line.
      r.upc = m[1];
    }
  }
  // Each length is the distance to the next start, so a following track's pregap counts towards
  // the track before it: starts 0 and 540 with the lead-out at 940 give 540 and 400. Writing i + 1
  // < size keeps an empty list from wrapping around, and the last entry makes no track.
  for (std::size_t i = 0; i + 1 < entries.size(); ++i)
    r.tracks.push_back({entries[i].first, entries[i].second.first, entries[i].second.second,
                        entries[i + 1].second.second - entries[i].second.second});
  if (!entries.empty()) r.total = entries.back().second.first;
  return r;
}

class DiscImageE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns before the folder is made and applies to every test of this fixture,
    // including those that never run cd-info.
    if (FindOnPath("cd-info").empty()) GTEST_SKIP() << "cd-info (libcdio-utils) is not installed";
    fs::create_directory(dir_ / "elsewhere");
  }

  // The report and cd-info agree on the image; the program runs in another folder and names the
  // image by a relative path.
  void ExpectReportMatchesCdInfo(const fs::path& image, const std::string& label) {
    const fs::path folder = image.parent_path();
    const std::string relative = fs::relative(image, dir_ / "elsewhere").string();
    const ProgramRun run = RunSondrift(relative, "", dir_ / "elsewhere");
    // ASSERT leaves only this helper, so the caller's loop still goes on to its next image.
    ASSERT_EQ(run.exitStatus, 1) << label << ": " << run.err;
    // Nothing from libcdio: only the note that no answers followed the report.
    EXPECT_EQ(run.err, "sondrift: input ended before the file name was given; nothing extracted\n")
        << label;
    const DiscReport got = ParseReport(run.out);
    const DiscReport want = CdInfo(image.filename().string(), folder.string());
    // Without this, two reports with no tracks at all would count as agreeing.
    ASSERT_FALSE(want.tracks.empty()) << label;
    EXPECT_EQ(got.upc, want.upc) << label;
    EXPECT_EQ(got.tracks, want.tracks) << label;
    EXPECT_EQ(got.total, want.total) << label;
  }

  const ScratchFolder dir_{"sondrift-disc-image"};
};

TEST_F(DiscImageE2E, GeneratedImagesReportAsCdInfoReadsThem) {
  struct Case {
    const char* name;
    test_disc::DiscPlan plan;
  } cases[] = {
      {"one-track", {{{3000, 0}}, "0761234567890", {}, 1}},
      {"many-tracks", {{}, "4006381333931", {}, 2}},
      {"pregaps", {{{1000, 0}, {2000, 150}, {500, 75}, {1200, 1}}, "", {{2900, 150}}, 3}},
      {"first-track-late", {{{900, 333}, {700, 0}}, "1234567890128", {}, 4}},
  };
  // Fills the "many-tracks" case, which must stay second in the array. Lengths run from 100 to
  // 1173 sectors, and tracks 1, 4, 7 and so on get a 75-sector pregap.
  for (int t = 0; t < 30; ++t) cases[1].plan.tracks.push_back({100 + 37 * t, t % 3 == 0 ? 75 : 0});
  for (const Case& c : cases) {
    const fs::path cue = dir_ / (std::string(c.name) + ".cue");
    test_disc::WriteImage(c.plan, cue.string());
    ExpectReportMatchesCdInfo(cue, c.name);
  }
}

TEST_F(DiscImageE2E, ABinNamedOtherThanItsSheetIsTheOneRead) {
  const test_disc::DiscPlan plan{{{500, 0}, {400, 40}}, "0761234567890", {}, 5};
  test_disc::WriteImage(plan, (dir_ / "sheet.cue").string(), "Audio Data.bin");
  const ProgramRun run = RunSondrift("../sheet.cue", "", dir_ / "elsewhere");
  ASSERT_EQ(run.exitStatus, 1) << run.err;
  const DiscReport got = ParseReport(run.out);
  // Stops here if a track is missing, since the next check indexes the second one.
  ASSERT_EQ(got.tracks.size(), 2u);
  // Track 2 starts after 500 sectors and its 40-sector pregap, at 540. Times count 150 sectors
  // more: 690 at 75 a second is 9 seconds and 15 frames.
  EXPECT_EQ(got.tracks[1], (TrackLine{2, "00:09.15", 540, 400}));
  // The lead-out at 940 gives 1090 sectors with the 150 added: 14 seconds and 40 frames.
  EXPECT_EQ(got.total, "00:14.40");
}

TEST_F(DiscImageE2E, PublicImagesReportAsCdInfoReadsThem) {
  const char* data = SONDRIFT_TESTDATA;
  if (!data || !fs::is_directory(data)) GTEST_SKIP() << "no test data folder";
  for (const char* image : {"libcdio/cdda.cue", "libcdio/cdda_4_5.cue", "libcdio/p1.cue", "libcdio/p1.nrg",
                            "libcdio/isofs-m1.cue", "paranoia/hidden-track.cue", "paranoia/cd-extra.cue",
                            "paranoia/mixed-mode-cd.cue"}) {
    const fs::path path = fs::path(data) / image;
    // An image the data folder lacks is passed over; the TOC runs further down have no such check
    // and need their files.
    if (!fs::exists(path)) continue;
    // Named by absolute path here: the data folder is not beside the temporary one.
    const ProgramRun run = RunSondrift(path.string(), "", dir_ / "elsewhere");
    ASSERT_EQ(run.exitStatus, 1) << image << ": " << run.err;
    const DiscReport got = ParseReport(run.out);
    const DiscReport want = CdInfo(path.filename().string(), path.parent_path().string());
    EXPECT_EQ(got.upc, want.upc) << image;
    EXPECT_EQ(got.tracks, want.tracks) << image;
    EXPECT_EQ(got.total, want.total) << image;
  }
  // libcdio's own TOC tests: cdrdao reads cdda.toc (25 sectors from byte 200 of cdda.bin) and
  // refuses the others, whose tracks start past the 302 sectors of cdda.bin.
  const ProgramRun cdda = RunSondrift((fs::path(data) / "libcdio/cdda.toc").string(), "", dir_ / "elsewhere");
  EXPECT_EQ(cdda.exitStatus, 1) << cdda.err;
  EXPECT_EQ(ParseReport(cdda.out).tracks, (std::vector<TrackLine>{{1, "00:02.00", 0, 25}})) << cdda.out;
  const struct Refused {
    const char* image;
    const char* cause;
  } refused[] = {
      {"libcdio/t2.toc", "line 5: it starts past the end of the data of \"cdda.bin\""},
      {"libcdio/t7.toc", "line 6: it starts past the end of the data"},
      {"libcdio/t9.toc", "line 8: it starts past the end of the data"},
  };
  for (const Refused& r : refused) {
    const ProgramRun run = RunSondrift((fs::path(data) / r.image).string(), "", dir_ / "elsewhere");
    EXPECT_EQ(run.exitStatus, 2) << r.image << ": " << run.err;
    EXPECT_NE(run.err.find(r.cause), std::string::npos) << r.image << ": " << run.err;
  }
}

// One line on standard error naming the image and the cause, exit status 2, nothing on standard
// output, no crash.
void ExpectStopsCleanly(const ProgramRun& run, const std::string& image, const std::string& cause) {
  EXPECT_EQ(run.signal, 0) << image;
  EXPECT_EQ(run.exitStatus, 2) << image << ": " << run.err;
  EXPECT_EQ(run.out, "") << image;
  EXPECT_NE(run.err.find(image), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(cause), std::string::npos) << image << ": " << run.err;
  // The first newline must be the last character. Empty output would pass too, as npos equals
  // size() - 1 wrapped around, but the search for the image name above fails on it.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
}

TEST_F(DiscImageE2E, UnusableImagesStopBeforeTheReport) {
  const test_disc::DiscPlan plan{{{300, 0}, {300, 0}, {300, 0}}, "", {}, 6};
  test_disc::WriteImage(plan, (dir_ / "nobin.cue").string());
  // WriteImage named the data file after the sheet, so the sheet now points at nothing.
  fs::remove(dir_ / "nobin.bin");
  test_disc::WriteImage(plan, (dir_ / "short.cue").string());
  // The sheet describes 900 sectors; keeping 500 cuts the data inside track 2.
  fs::resize_file(dir_ / "short.bin", 500 * test_disc::kSectorBytes);
  std::ofstream(dir_ / "garbage.cue") << "this is not\na cue sheet at all\x01\x02\n";
  // The length is given because the bytes include zeros, which would end a plain C string. The
  // literal is split after \x7f because the E of ELF would be read as another hex digit.
  std::ofstream(dir_ / "binary.cue", std::ios::binary) << std::string("\x7f" "ELF\0\0\x01", 7);
  // short.bin exists by now, so a missing data file cannot be what stops this sheet.
  std::ofstream(dir_ / "garbage.toc") << "TRACK AUDIO\nFILE \"short.bin\" 0\nNONSENSE 1 2 3\n";

  const struct Case {
    const char* image;
    const char* cause;
  } cases[] = {
      {"missing.cue", "No such file"},
      {"nobin.cue", "nobin.bin\", which does not exist"},
      {"short.cue", "shorter than the sheet says"},
      {"garbage.cue", "no FILE line"},
      {"binary.cue", "binary data"},
      {"garbage.toc", "NONSENSE"},
      {"elsewhere", "folder"},
  };
  // Run in the scratch folder itself, so the bare name passed is also the name looked for in the
  // message. "elsewhere" is the folder made by SetUp.
  for (const Case& c : cases) ExpectStopsCleanly(RunSondrift(c.image, "", dir_), c.image, c.cause);
}

TEST_F(DiscImageE2E, MalformedPublicSheetsStopBeforeTheReport) {
  const char* data = SONDRIFT_TESTDATA;
  if (!data || !fs::is_directory(fs::path(data) / "libcdio")) GTEST_SKIP() << "no test data folder";
  for (const auto& entry : fs::directory_iterator(fs::path(data) / "libcdio")) {
    const std::string name = entry.path().filename().string();
    // rfind from position 0 can match only at the start, so this keeps just the names beginning
    // with "bad-".
    if (name.rfind("bad-", 0) != 0) continue;
    // The causes differ from file to file, so only a colon and a space are asked for, besides the
    // file's name.
    ExpectStopsCleanly(RunSondrift(name, "", entry.path().parent_path()), name, ": ");
  }
}

}  // namespace
}  // namespace sondrift_tests
