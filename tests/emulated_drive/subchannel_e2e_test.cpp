// A drive's pregaps, ISRCs and pre-emphasis from its Q sub-channel: through the emulated drive,
// sondrift-disc tells the disc as it tells the image (--info, the sheet with INDEX 00, the hidden
// track before track 1) on a disc with pregaps on tracks 1 to 3; cdrdao's read-toc finds the same
// pregaps through the same drive; the Q channel is read in few commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/program_lookup.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/test_disc.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

// Track 1's pregap of 300 sectors holds audio (a hidden track); tracks 2 and 3 have pregaps of
// one and three seconds, track 4 none. Track 3 has pre-emphasis, tracks 1 and 3 ISRCs.
const test_disc::DiscPlan& Plan() {
  static const test_disc::DiscPlan plan{{{1500, 300}, {1200, 75}, {900, 225}, {600, 0}}, "0761234567890", {}, 29};
  return plan;
}
const char* const kIsrcs[] = {"GBAYE0000351", "", "USRC17607839", ""};
constexpr std::size_t kTracks = 4;

class SubChannelOnTheDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    test_disc::WriteImage(Plan(), (dir_ / "disc.cue").string());
    std::string sheet = test_disc::CueSheet(Plan(), "disc.bin");
    for (std::size_t t = kTracks; t-- > 0;) {
      char line[48];
      std::snprintf(line, sizeof line, "TRACK %02zu AUDIO\n", t + 1);
      std::string extra = *kIsrcs[t] ? std::string("    ISRC ") + kIsrcs[t] + "\n" : "";
      if (t == 2) extra += "    FLAGS PRE\n";
      sheet.insert(sheet.find(line) + std::strlen(line), extra);
    }
    std::ofstream(dir_ / "disc.cue") << sheet;
    std::ofstream(dir_ / "sr0").close();  // the node's path exists, as a device node's does
  }

  std::string Image() const { return (dir_ / "disc.cue").string(); }
  std::string Node() const { return (dir_ / "sr0").string(); }
  fs::path Log() const { return dir_ / "drive.log"; }

  // The emulated drive holding the image, at the test's node (and /dev/sr0 for libcdio's scan).
  ProgramOptions OnDrive(std::vector<std::string> args) const {
    ProgramOptions options;
    options.args = std::move(args);
    options.env["LD_PRELOAD"] = EMULATED_DRIVE_LIBRARY;
    options.env["EMULATED_DRIVE"] = "image=" + Image() + ",node=" + Node() + ",log=" + Log().string();
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    return options;
  }

  // sondrift-disc with `args` in `folder` (made), on the image or through the drive.
  ProgramRun RipDisc(const std::string& folder, std::vector<std::string> args, bool drive) const {
    fs::create_directories(dir_ / folder);
    ProgramOptions options = drive ? OnDrive(std::move(args)) : ProgramOptions{};
    if (!drive) options.args = std::move(args);
    options.workingDirectory = (dir_ / folder).string();
    return RunProgram(SondriftDiscPath(), options);
  }

  // Commands of the drive's log that read the formatted Q channel.
  std::size_t QReads() const {
    std::size_t reads = 0;
    std::ifstream in(Log());
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("READ CD ") && line.find(" sub 2") != std::string::npos) ++reads;
    return reads;
  }

  const ScratchFolder dir_{"sondrift-subq"};
};

TEST_F(SubChannelOnTheDrive, InfoTellsTheImagesPregapsIsrcsPreEmphasisAndHiddenTrack) {
  const ProgramRun image = RipDisc("image", {"--info", Image()}, false);
  const ProgramRun drive = RipDisc("drive", {"--info", Node()}, true);
  ASSERT_EQ(image.exitStatus, 0) << image.err;
  ASSERT_EQ(drive.exitStatus, 0) << drive.err;
  // All but the first line, which names the disc as it was opened.
  const auto disc = [](const std::string& text) { return text.substr(text.find('\n') + 1); };
  EXPECT_EQ(disc(drive.out), disc(image.out));
  // What the image tells, so that the two agree on something: the pregaps, an ISRC, the hidden track.
  for (const char* told : {"pregap 300 ", "pregap 75 ", "pregap 225 ", "USRC17607839", "hidden track: 300 sectors"})
    EXPECT_NE(image.out.find(told), std::string::npos) << told << "\n" << image.out;
  // A search of a few probes per track with a pregap, one for a track without.
  EXPECT_GT(QReads(), 0u);
  EXPECT_LE(QReads(), 4u * 20u);
}

TEST_F(SubChannelOnTheDrive, ARipWritesTheImagesSheetAndHiddenTrack) {
  const ProgramRun image = RipDisc("image", {Image()}, false);
  const ProgramRun drive = RipDisc("drive", {Node()}, true);
  ASSERT_EQ(image.exitStatus, 0) << image.err;
  ASSERT_EQ(drive.exitStatus, 0) << drive.err;
  const std::string sheet = FileBytes(dir_ / "image" / "tracks.cue");
  EXPECT_EQ(FileBytes(dir_ / "drive" / "tracks.cue"), sheet);
  EXPECT_NE(sheet.find("INDEX 00"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("FLAGS PRE"), std::string::npos) << sheet;
  const std::string hidden = FileBytes(dir_ / "image" / "TRACK00.wav");
  EXPECT_FALSE(hidden.empty());
  EXPECT_TRUE(FileBytes(dir_ / "drive" / "TRACK00.wav") == hidden);
}

TEST_F(SubChannelOnTheDrive, CdrdaoFindsThePregapsSondriftDiscFinds) {
  const std::string cdrdao = FindOnPath("cdrdao");
  if (cdrdao.empty()) GTEST_SKIP() << "cdrdao is not installed";
  fs::create_directories(dir_ / "cdrdao");
  ProgramOptions options = OnDrive({"read-toc", "--device", Node(), "disc.toc"});
  options.workingDirectory = (dir_ / "cdrdao").string();
  const ProgramRun run = RunProgram(cdrdao, options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::string toc = FileBytes(dir_ / "cdrdao" / "disc.toc");
  const ProgramRun info = RipDisc("drive", {"--info", Node()}, true);
  ASSERT_EQ(info.exitStatus, 0) << info.err;
  // Each track's START (its pregap's length) in cdrdao's TOC, and in sondrift-disc's report.
  const std::regex line(R"(\ntrack (\d\d)  audio  .*  pregap (\d+) )");
  std::size_t at = 0;
  for (std::sregex_iterator m(info.out.begin(), info.out.end(), line), end; m != end; ++m, ++at) {
    const std::size_t from = toc.find("// Track " + std::to_string(at + 1) + "\n");
    ASSERT_NE(from, std::string::npos) << toc;
    const std::string part = toc.substr(from, toc.find("// Track", from + 1) - from);
    const int pregap = std::stoi((*m)[2]);
    // Track 3's pregap begins with a catalog frame (its sector + 150 ends in 25), which tells no
    // track: sondrift-disc counts it with the pregap, as the image has it, cdrdao with track 2.
    const int theirs = at == 2 ? pregap - 1 : pregap;
    EXPECT_EQ(part.find("START " + test_disc::Msf(theirs) + "\n") != std::string::npos, theirs > 0)
        << "track " << at + 1 << ": pregap " << pregap << "\n" << part;
    EXPECT_EQ(part.find("PRE_EMPHASIS\n") != std::string::npos && part.find("NO PRE_EMPHASIS") == std::string::npos,
              at == 2)
        << part;
  }
  EXPECT_EQ(at, kTracks) << info.out;
}

}  // namespace
}  // namespace sondrift_tests
