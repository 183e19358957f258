// A CUE sheet's PREGAP and POSTGAP are silence on the disc that its data file does not hold: the
// tracks after them move, their sectors read as zeros, and cdrdao (which reads a sheet's PREGAP so
// and leaves POSTGAP out) agrees where the PREGAP lies. A gap and a session's gap add up.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "platform/disc/disc_factory.h"
#include "tests/support/program_lookup.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/test_disc.h"

namespace disc {
namespace {

namespace fs = std::filesystem;

// Tracks of 300, 300 and 300 sectors in the file; track 2 has 10 sectors of INDEX 00 in it.
const test_disc::DiscPlan kPlan{{{300, 0}, {290, 10}, {300, 0}}, "", {}, 9};

std::string Sheet(const std::string& track2, const std::string& track3) {
  return "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n" + track2 +
         "    INDEX 00 00:04:00\n    INDEX 01 00:04:10\n  TRACK 03 AUDIO\n" + track3 + "    INDEX 01 00:08:00\n";
}

class CueGapsTest : public ::testing::Test {
 protected:
  std::unique_ptr<Disc> Open(const std::string& sheet) {
    test_disc::WriteImage(kPlan, (dir_ / "disc.cue").string());
    std::ofstream(dir_ / "disc.cue") << sheet;
    platform::Result<std::unique_ptr<Disc>> disc = OpenDiscPath((dir_ / "disc.cue").string());
    EXPECT_TRUE(disc.ok()) << disc.error();
    return disc.ok() ? std::move(disc).value() : nullptr;
  }
  // Disc sectors [first, first + count) read as the file's sector fileOf(s) each (zeros for -1).
  template <typename FileOf>
  static void ExpectSectors(Disc& disc, std::int32_t first, std::uint32_t count, FileOf fileOf) {
    std::vector<std::uint8_t> got(count * kRawSectorBytes), want(got.size(), 0);
    ASSERT_EQ(disc.ReadSectors(first, count, got), DriveStatus::Ok()) << first;
    for (std::uint32_t k = 0; k < count; ++k)
      if (const std::int32_t file = fileOf(first + static_cast<std::int32_t>(k)); file >= 0)
        test_disc::FillSectors(kPlan, file, 1, std::span(want).subspan(k * kRawSectorBytes, kRawSectorBytes));
    EXPECT_TRUE(got == want) << first << "+" << count;
  }

  const sondrift_tests::ScratchFolder dir_{"sondrift-gaps"};
};

TEST_F(CueGapsTest, PregapAndPostgapAreSilenceOnTheDisc) {
  // Track 2: 150 sectors of PREGAP before its INDEX 00, 75 of POSTGAP after its data.
  std::string sheet = Sheet("    PREGAP 00:02:00\n", "");
  sheet.insert(sheet.find("  TRACK 03"), "    POSTGAP 00:01:00\n");
  std::unique_ptr<Disc> disc = Open(sheet);
  ASSERT_TRUE(disc);
  TableOfContents toc;
  ASSERT_EQ(disc->ReadToc(toc), DriveStatus::Ok());
  ASSERT_EQ(toc.tracks.size(), 3u);
  EXPECT_EQ(toc.tracks[0].start, 0);
  EXPECT_EQ(disc->PregapStart(2), 300);  // the silence, then the file's INDEX 00
  EXPECT_EQ(toc.tracks[1].start, 310 + 150);
  EXPECT_EQ(disc->PregapStart(3), 600 + 150 + 75);
  EXPECT_EQ(toc.tracks[2].start, 600 + 150 + 75);
  EXPECT_EQ(toc.leadOut, 900 + 225);
  EXPECT_TRUE(toc.sessionLeadOuts.empty());
  // The whole disc at once, and reads that begin and end inside the gaps.
  const auto fileOf = [](std::int32_t s) {
    if (s < 300) return s;
    if (s < 450) return -1;
    if (s < 750) return s - 150;
    if (s < 825) return -1;
    return s - 225;
  };
  ExpectSectors(*disc, 0, static_cast<std::uint32_t>(toc.leadOut), fileOf);
  ExpectSectors(*disc, 440, 20, fileOf);
  ExpectSectors(*disc, 740, 100, fileOf);
  std::vector<std::uint8_t> out(2 * kRawSectorBytes);
  EXPECT_EQ(disc->ReadSectors(toc.leadOut - 1, 2, out), DriveError::kSectorNotFound);
}

TEST_F(CueGapsTest, AGapAndASessionAddUp) {
  // Track 3 begins a data session: track 2's POSTGAP ends the audio session 75 sectors later, and
  // the lead-out, the lead-in and the 150-sector pregap a drive gives the session's first track
  // follow.
  std::string sheet = Sheet("", "");
  sheet.insert(sheet.find("  TRACK 03"), "    POSTGAP 00:01:00\nREM SESSION 02\n");
  sheet.replace(sheet.find("TRACK 03 AUDIO"), 14, "TRACK 03 MODE1/2352");
  std::unique_ptr<Disc> disc = Open(sheet);
  ASSERT_TRUE(disc);
  TableOfContents toc;
  ASSERT_EQ(disc->ReadToc(toc), DriveStatus::Ok());
  ASSERT_EQ(toc.tracks.size(), 3u);
  EXPECT_EQ(toc.sessionLeadOuts, (std::vector<std::int32_t>{675, 675 + 11400 + 300}));
  EXPECT_EQ(toc.tracks[2].start, 675 + 11400);
  EXPECT_EQ(toc.tracks[2].session, 2);
  const auto fileOf = [](std::int32_t s) { return s < 600 ? s : s < 675 ? -1 : s - 675 - 11400 + 600; };
  ExpectSectors(*disc, 590, 85, fileOf);
  ExpectSectors(*disc, 675 + 11400, 300, fileOf);
  std::vector<std::uint8_t> out(kRawSectorBytes);
  EXPECT_EQ(disc->ReadSectors(675, 1, out), DriveError::kSectorNotFound);
}

TEST_F(CueGapsTest, CdrdaoPlacesACueSheetsPregapThere) {
  const std::string cdrdao = sondrift_tests::FindOnPath("cdrdao");
  if (cdrdao.empty()) GTEST_SKIP() << "cdrdao is not installed";
  std::unique_ptr<Disc> disc = Open(Sheet("", "    PREGAP 00:01:00\n"));
  ASSERT_TRUE(disc);
  sondrift_tests::ProgramOptions options;
  options.args = {"show-toc", (dir_ / "disc.cue").string()};
  options.workingDirectory = dir_.path().string();  // cdrdao looks for the BIN there
  const sondrift_tests::ProgramRun run = sondrift_tests::RunProgram(cdrdao, options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  static const std::regex start(R"(START +[0-9:]+\( *(\d+)\))");
  std::vector<std::int32_t> theirs;
  for (std::sregex_iterator it(run.out.begin(), run.out.end(), start), end; it != end; ++it)
    theirs.push_back(std::stoi((*it)[1]));
  TableOfContents toc;
  ASSERT_EQ(disc->ReadToc(toc), DriveStatus::Ok());
  std::vector<std::int32_t> own;
  for (const TrackInfo& track : toc.tracks) own.push_back(track.start);
  EXPECT_EQ(own, theirs) << run.out;
  EXPECT_EQ(own, (std::vector<std::int32_t>{0, 310, 675}));
}

}  // namespace
}  // namespace disc
