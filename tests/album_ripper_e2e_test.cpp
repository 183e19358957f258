// sondrift-disc as an album ripper left running: one run per folder, settings refused before a
// file is written, a disc swapped between tracks stopping the rip, SIGTERM at any moment leaving
// a sheet and playlist that tell the files, a child killed by SIGKILL failing its track alone,
// a track list, and the drive model's log shared by the runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/file_bytes.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/single_track.h"
#include "tests/support/wav_file.h"
#include "tests/test_disc.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;
using Env = std::map<std::string, std::string>;

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Matches(const std::string& text, const char* pattern) {
  const std::regex re(pattern);
  std::vector<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) found.push_back((*it)[1]);
  return found;
}

// The process ids whose parent is `parent`.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = FileBytes(entry.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    fields >> state >> ppid;
    if (ppid == parent) children.push_back(std::stoi(name));
  }
  return children;
}

// Waits (without a deadline: the test's own timeout bounds it) until `ready` holds.
void WaitFor(const std::function<bool()>& ready) {
  while (!ready()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

class AlbumRipperE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "rip");
    fs::create_directories(dir_ / "single");
  }

  ProgramOptions Options(const std::vector<std::string>& args, Env env = {}) {
    ProgramOptions options;
    options.args = args;
    options.env = std::move(env);
    options.workingDirectory = (dir_ / "rip").string();
    return options;
  }
  ProgramRun RipDisc(const std::vector<std::string>& args, Env env = {}) {
    return RunProgram(SondriftDiscPath(), Options(args, std::move(env)));
  }

  // What SONDRIFT alone writes for track n of the image.
  std::string SingleTrack(const std::string& image, int n) { return SingleTrackWav(image, n, dir_ / "single"); }

  // The sheet, the playlist and the folder agree: the same WAV files, each a whole WAV file.
  void ExpectListsMatchTheFiles(const std::string& label) {
    std::vector<std::string> wavs;
    for (const std::string& name : Listing(dir_ / "rip"))
      if (name.ends_with(".wav")) wavs.push_back(name);
    const std::vector<std::string> sheet = Matches(FileBytes(dir_ / "rip" / "tracks.cue"), "FILE \"([^\"]*)\" WAVE");
    const std::vector<std::string> playlist = Matches(FileBytes(dir_ / "rip" / "tracks.m3u"), "\n(TRACK[0-9]+\\.wav)");
    EXPECT_EQ(sheet, wavs) << label;
    EXPECT_EQ(playlist, wavs) << label;
    for (const std::string& wav : wavs) {
      const WavFile file = ReadWavFile((dir_ / "rip" / wav).string());
      EXPECT_TRUE(file.bValid) << label << ": " << wav << ": " << file.problem;
    }
    EXPECT_FALSE(fs::exists(dir_ / "rip" / ".sondrift-disc.lock")) << label;
  }

  const ScratchFolder dir_{"sondrift-album"};
};

TEST_F(AlbumRipperE2E, ASecondRunInTheFolderIsRefusedNamingTheFirst) {
  const std::string image = (dir_ / "three.cue").string();
  test_disc::WriteImage({{{150, 0}, {150, 0}, {150, 0}}, "", {}, 2}, image);
  ProgramOptions options = Options({image}, {{"SONDRIFT_DRIVE_MODEL", "speed=2"}});
  ProgramRun second;
  pid_t first = 0;
  options.actWhenOutputHas = "[1/3] track 01";
  options.action = [&](RunningProgram& running) {
    first = running.pid;
    second = RipDisc({image});
  };
  const ProgramRun run = RunProgram(SondriftDiscPath(), options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(second.exitStatus, 1) << second.err;
  EXPECT_EQ(second.err, "sondrift-disc: this folder is being ripped by another sondrift-disc run (held by process " +
                            std::to_string(first) + "); nothing was written\n");
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(Listing(dir_ / "rip"), (std::vector<std::string>{"TRACK01.wav", "TRACK02.wav", "TRACK03.wav",
                                                             "tracks.cue", "tracks.log", "tracks.m3u"}));
}

TEST_F(AlbumRipperE2E, EverySettingItCannotHonourIsRefusedBeforeAFileIsWritten) {
  const std::string image = (dir_ / "four.cue").string();
  test_disc::WriteImage({{{150, 0}, {150, 0}, {150, 0}, {150, 0}}, "", {}, 3}, image);
  {
    std::string sheet = FileBytes(image);
    sheet.replace(sheet.find("TRACK 03 AUDIO"), 14, "TRACK 03 MODE1/2352");
    std::ofstream(image, std::ios::binary) << sheet;
  }
  const std::string bin = (dir_ / "four.bin").string();
  const struct Case {
    std::vector<std::string> args;
    Env env;
    const char* error;
  } cases[] = {
      {{image}, {{"SONDRIFT_DRIVE_MODEL", "offset=3"}}, "sondrift-disc: SONDRIFT_DRIVE_MODEL: 'offset=3': not a multiple"},
      {{image}, {{"SONDRIFT_DRIVE_MODEL", "speed=2,logtrack=1"}}, "sondrift-disc: SONDRIFT_DRIVE_MODEL: logtrack= is set"},
      {{image}, {{"SONDRIFT_DRIVE_MODEL", "log=" + bin}}, "sondrift-disc: SONDRIFT_DRIVE_MODEL: log="},
      {{image}, {{"SONDRIFT_DRIVE_MODEL", "log=/dev/full"}}, "sondrift-disc: SONDRIFT_DRIVE_MODEL: log=/dev/full: not a"},
      {{image, "7"}, {}, "sondrift-disc: track 7: the disc has no such track (it has tracks 1 to 4)"},
      {{image, "2,3"}, {}, "sondrift-disc: track 3: it is a data track"},
      {{image, "4-2"}, {}, "sondrift-disc: not a list of tracks (such as 3 or 1,4-6; tracks 1 to 99): 4-2"},
      {{image, "1", "2"}, {}, "sondrift-disc: more than one list of tracks given: 2"},
      {{image}, {{"SONDRIFT_PROGRESS", "stdout"}}, "sondrift-disc: SONDRIFT_PROGRESS: not stderr"},
  };
  for (const Case& c : cases) {
    const std::string label = c.args.back() + (c.env.empty() ? "" : " " + c.env.begin()->second);
    const ProgramRun run = RipDisc(c.args, c.env);
    EXPECT_EQ(run.exitStatus, 2) << label << ": " << run.err;
    EXPECT_EQ(run.err.rfind(c.error, 0), 0u) << label << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << label << ": " << run.err;
    EXPECT_TRUE(Listing(dir_ / "rip").empty()) << label;
  }
  EXPECT_EQ(fs::file_size(bin), 4u * 150 * 2352);
}

TEST_F(AlbumRipperE2E, ATrackListRipsJustThoseTracks) {
  const std::string image = (dir_ / "four.cue").string();
  test_disc::WriteImage({{{150, 0}, {150, 75}, {150, 0}, {150, 0}}, "", {}, 4}, image);
  const ProgramRun run = RipDisc({image, "1,3-4"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.out.find("[1/3] track 01"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[3/3] track 04"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("3 of 3 audio tracks ripped completely"), std::string::npos) << run.out;
  EXPECT_EQ(Listing(dir_ / "rip"), (std::vector<std::string>{"TRACK01.wav", "TRACK03.wav", "TRACK04.wav",
                                                             "tracks.cue", "tracks.log", "tracks.m3u"}));
  EXPECT_EQ(FileBytes(dir_ / "rip" / "TRACK03.wav"), SingleTrack(image, 3));
  ExpectListsMatchTheFiles("1,3-4");
  // A disc path of digits alone is given with a folder before it.
  const ProgramRun digits = RipDisc({"2"}, {{"SONDRIFT_DRIVE", image}});
  EXPECT_EQ(digits.exitStatus, 0) << digits.err;
  EXPECT_NE(digits.out.find("[1/1] track 02"), std::string::npos) << digits.out;
}

// The image file is the drive's disc: the test replaces it (sheet and data file, each renamed
// over the old one) while track 1 is read. That run keeps reading the files it opened; the next
// run would open the new disc, and the check before track 2 stops the rip.
TEST_F(AlbumRipperE2E, ADiscSwappedBetweenTracksStopsTheRipWithTheFirstDiscsTracksAndATrueSheet) {
  fs::create_directories(dir_ / "a");
  fs::create_directories(dir_ / "b");
  const test_disc::DiscPlan first{{{375, 0}, {150, 0}, {150, 0}}, "0761234567890", {}, 5};
  test_disc::WriteImage(first, (dir_ / "a" / "disc.cue").string());
  test_disc::WriteImage(first, (dir_ / "disc.cue").string());
  test_disc::WriteImage({{{375, 0}, {160, 0}, {140, 0}}, "0761234567890", {}, 6}, (dir_ / "b" / "disc.cue").string());
  const std::string log = (dir_ / "reads.log").string();
  ProgramOptions options =
      Options({(dir_ / "disc.cue").string()}, {{"SONDRIFT_DRIVE_MODEL", "speed=1,log=" + log}});
  options.actWhenOutputHas = "[1/3] track 01";
  options.action = [&](RunningProgram&) {
    WaitFor([&] { return fs::exists(log) && fs::file_size(log) > 0; });  // track 1's run has opened the disc
    fs::rename(dir_ / "b" / "disc.bin", dir_ / "disc.bin");
    fs::rename(dir_ / "b" / "disc.cue", dir_ / "disc.cue");
  };
  const ProgramRun run = RunProgram(SondriftDiscPath(), options);
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_NE(run.err.find("sondrift-disc: the drive holds another disc than the one this rip began with (its track 03 "
                         "differs); stopped before track 02\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("1 of 3 audio tracks ripped completely"), std::string::npos) << run.out;
  EXPECT_EQ(Listing(dir_ / "rip"), (std::vector<std::string>{"TRACK01.wav", "tracks.cue", "tracks.log", "tracks.m3u"}));
  EXPECT_EQ(FileBytes(dir_ / "rip" / "TRACK01.wav"), SingleTrack((dir_ / "a" / "disc.cue").string(), 1));
  ExpectListsMatchTheFiles("swapped");
}

TEST_F(AlbumRipperE2E, SigtermAtAnyMomentLeavesASheetAndPlaylistThatTellTheFiles) {
  const int kTracks = 24;
  test_disc::DiscPlan plan;
  for (int n = 0; n < kTracks; ++n) plan.tracks.push_back({40 + n, n % 3 == 0 ? 10 : 0});
  const std::string image = (dir_ / "many.cue").string();
  test_disc::WriteImage(plan, image);
  std::mt19937 random(::testing::UnitTest::GetInstance()->random_seed());
  for (int attempt = 0; attempt < 8; ++attempt) {
    fs::remove_all(dir_ / "rip");
    fs::create_directory(dir_ / "rip");
    const int delayMs = std::uniform_int_distribution<int>(0, 2500)(random);
    ProgramOptions options = Options({image}, {{"SONDRIFT_DRIVE_MODEL", "speed=20"}});
    options.actWhenOutputHas = "[1/" + std::to_string(kTracks) + "]";
    options.actionDelayMs = delayMs;
    options.action = [](RunningProgram& running) { kill(running.pid, SIGTERM); };
    const ProgramRun run = RunProgram(SondriftDiscPath(), options);
    const std::string label = "SIGTERM after " + std::to_string(delayMs) + " ms";
    EXPECT_TRUE(run.signal == SIGTERM || run.exitStatus == 0) << label << ": " << run.err;
    ExpectListsMatchTheFiles(label);
  }
}

TEST_F(AlbumRipperE2E, AChildKilledBySigkillFailsItsTrackAloneNamingTheSignal) {
  const std::string image = (dir_ / "three.cue").string();
  test_disc::WriteImage({{{150, 0}, {300, 0}, {150, 0}}, "", {}, 7}, image);
  ProgramOptions options = Options({image}, {{"SONDRIFT_DRIVE_MODEL", "speed=2"}});
  options.actWhenOutputHas = "[2/3] track 02";
  options.action = [](RunningProgram& running) {
    std::vector<pid_t> children;
    WaitFor([&] { return !(children = ChildrenOf(running.pid)).empty(); });
    for (pid_t child : children) kill(child, SIGKILL);
  };
  const ProgramRun run = RunProgram(SondriftDiscPath(), options);
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_NE(run.err.find("sondrift-disc: track 02 (TRACK02.wav) was not ripped completely: sondrift was ended by "
                         "signal 9 (Killed)\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("[3/3] track 03"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("2 of 3 audio tracks ripped completely"), std::string::npos) << run.out;
  EXPECT_EQ(FileBytes(dir_ / "rip" / "TRACK03.wav"), SingleTrack(image, 3));
}

TEST_F(AlbumRipperE2E, TheDriveModelsLogHoldsEveryRunsReadsWithTheirTrack) {
  const std::string image = (dir_ / "three.cue").string();
  test_disc::WriteImage({{{100, 0}, {100, 0}, {100, 0}}, "", {}, 8}, image);
  const fs::path log = dir_ / "reads.log";
  std::ofstream(log) << "an earlier rip's reads\n";
  const ProgramRun run = RipDisc({image}, {{"SONDRIFT_DRIVE_MODEL", "seed=3,log=" + log.string()}});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::ifstream in(log);
  std::map<int, int> linesOfTrack;
  int lastTrack = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    long first = 0, count = 0, displacement = 0;
    std::string status;
    int track = -1;
    ASSERT_TRUE(fields >> first >> count >> displacement >> status >> track) << line;
    EXPECT_GE(track, lastTrack) << line;
    // A run reads its track, and a little before and after it to join the chunks.
    EXPECT_GE(first, (track - 1) * 100L - 30) << line;
    EXPECT_LE(first, track * 100L + 30) << line;
    lastTrack = track;
    ++linesOfTrack[track];
  }
  EXPECT_EQ(linesOfTrack.size(), 3u);
  for (int track = 1; track <= 3; ++track) EXPECT_GT(linesOfTrack[track], 0) << track;
}

}  // namespace
}  // namespace sondrift_tests
