// sondrift-disc as an album ripper left running: one run per folder, settings refused before a
// file is written, a disc swapped between tracks stopping the rip, SIGTERM at any moment leaving
// a sheet and playlist that tell the files, a child killed by SIGKILL failing its track alone,
// a track list, and the drive model's log shared by the runs; SIGQUIT taken as SIGTERM, and a
// SIGKILL at any moment leaving a sheet, playlist and log that claim only whole files and no child
// that writes after its parent is gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/file_bytes.h"
#include "tests/support/program_lookup.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/single_track.h"
#include "tests/support/wav_file.h"
#include "tests/test_disc.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;
using Env = std::map<std::string, std::string>;

// Collects the first group of every match, so a pattern needs parentheses round the wanted part.
// Matches do not overlap: a pattern that both starts and ends with a newline uses up the newline
// the next match would need, and finds the second of two such lines only when another line stands
// between them.
std::vector<std::string> Matches(const std::string& text, const char* pattern) {
  const std::regex re(pattern);
  std::vector<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) found.push_back((*it)[1]);
  return found;
}

// The process ids whose parent is `parent`.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  // Takes the parent from each process's stat file under /proc, so it sees the children alive
  // during its own pass. The list may be empty, or out of date by the time it is used.
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end between the listing and the read (any process on the machine): skip it.
    std::string stat;
    try {
      stat = FileBytes(entry.path() / "stat");
    } catch (const std::exception&) {
      continue;
    }
    // The second field is the program's name in parentheses, and the name may itself hold spaces
    // or parentheses, so the last closing one is searched for. From "812 (a) b) S 77" the text
    // after it, past one space, is "S 77": the state, then parent 77.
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

// The number of tracks cueprint reads in a sheet; 0 (and a failure) when it cannot read it.
std::size_t CuePrintCount(const fs::path& sheet) {
  ProgramOptions options;
  // The disc template prints the track count and the empty track template prints nothing per
  // track, so the output is one number that std::stoul can read. The doubled backslash leaves the
  // newline escape for cueprint to expand.
  options.args = {"-d", "%N\\n", "-t", "", sheet.string()};
  const ProgramRun run = RunProgram(FindOnPath("cueprint"), options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  return run.exitStatus == 0 ? static_cast<std::size_t>(std::stoul(run.out)) : 0;
}

// The tracks a run kept, by number, as it told them.
std::vector<std::string> KeptTracks(const ProgramRun& run) {
  return Matches(run.out, "(?:^|\n)        track ([0-9]+) \\(TRACK[0-9]+\\.wav\\) kept: ");
}

// The statuses of the log's tracks, in order.
std::vector<std::string> LogStatuses(const std::string& log) {
  return Matches(log, "\n    status: \"([^\"]*)\"");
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
    // A partial file is named in the log alone: the lists tell the files at the tracks' names.
    for (const std::string& name : Listing(dir_ / "rip"))
      if (name.ends_with(".wav") && !name.ends_with(".partial.wav")) wavs.push_back(name);
    const std::vector<std::string> sheet = Matches(FileBytes(dir_ / "rip" / "tracks.cue"), "FILE \"([^\"]*)\" WAVE");
    const std::vector<std::string> playlist = Matches(FileBytes(dir_ / "rip" / "tracks.m3u"), "\n(TRACK[0-9]+\\.wav)");
    const std::vector<std::string> incomplete =
        Matches(FileBytes(dir_ / "rip" / "tracks.cue"), "FILE \"([^\"]*)\" WAVE\n  REM INCOMPLETE");
    std::vector<std::string> complete;
    for (const std::string& wav : wavs)
      if (std::find(incomplete.begin(), incomplete.end(), wav) == incomplete.end()) complete.push_back(wav);
    EXPECT_EQ(sheet, wavs) << label;
    EXPECT_EQ(playlist, complete) << label;
    for (const std::string& wav : wavs) {
      const WavFile file = ReadWavFile((dir_ / "rip" / wav).string());
      EXPECT_TRUE(file.bValid) << label << ": " << wav << ": " << file.problem;
    }
    EXPECT_FALSE(fs::exists(dir_ / "rip" / ".sondrift-disc.lock")) << label;
    // A sheet of no file is none; any other, cueprint reads with a track for each TRACK line.
    const std::string text = FileBytes(dir_ / "rip" / "tracks.cue");
    if (wavs.empty()) {
      EXPECT_FALSE(fs::exists(dir_ / "rip" / "tracks.cue")) << label;
      EXPECT_FALSE(fs::exists(dir_ / "rip" / "tracks.m3u")) << label;
    } else if (!FindOnPath("cueprint").empty()) {
      EXPECT_EQ(CuePrintCount(dir_ / "rip" / "tracks.cue"), Matches(text, "\n  TRACK ([0-9]+) AUDIO\n").size())
          << label << "\n" << text;
    }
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
  // The second run is started from inside the action, which fires once the first has announced
  // track 1, so the first still holds the folder. Its process id is kept because the refusal must
  // name it.
  options.action = [&](RunningProgram& running) {
    first = running.pid;
    second = RipDisc({image});
  };
  const ProgramRun run = RunProgram(SondriftDiscPath(), options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  // The second run's output is compared whole, so any further message would fail. The first run's
  // exit status and the full listing show that the refusal did not disturb it.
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
    // Track 3 becomes a data track in the sheet alone; 14 is the length of the text replaced. This
    // gives the list 2,3 a track that exists but cannot be ripped as audio.
    sheet.replace(sheet.find("TRACK 03 AUDIO"), 14, "TRACK 03 MODE1/2352");
    std::ofstream(image, std::ios::binary) << sheet;
  }
  // One case offers the image's own data file as the drive model's log. Its size at the end must
  // still be 4 x 150 x 2352 = 1411200 bytes, so the file was neither emptied nor added to.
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
    // rfind from position 0 can match only at the start, so each expected text is a prefix of the
    // message. The single newline demanded below means that just one line is written.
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
  // The numbers in brackets count the chosen tracks, not the disc's: 1,3-4 makes three, so track 4
  // is shown as [3/3], while the file names keep the disc's numbers.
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


// cueprint's reading of a sheet: the disc's track count, then per track its number and ISRC.
std::string CuePrint(const fs::path& sheet) {
  ProgramOptions options;
  options.args = {"-d", "%N\\n", "-t", "%n|%i\\n", sheet.string()};
  const ProgramRun run = RunProgram(FindOnPath("cueprint"), options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  return run.out;
}

// Disc tracks 1 to 5: audio hidden before track 1, track 2 with a pregap and pre-emphasis, 3 a
// data track, 4 with four channels, 5 with a pregap and copy permission.
TEST_F(AlbumRipperE2E, ASheetWithFlagsPregapsAndAHiddenTrackListsTheDiscAsItIs) {
  if (FindOnPath("cueprint").empty()) GTEST_SKIP() << "cueprint (cuetools) is not installed";
  const std::string image = (dir_ / "five.cue").string();
  // Each plan entry gives a track's sectors and the pregap before them: track 1 starts at sector
  // 75, after the 75 hidden ones, and track 2's pregap of 60 begins at 75 + 150 = 225.
  test_disc::WriteImage({{{150, 75}, {150, 60}, {150, 0}, {150, 0}, {150, 40}}, "", {}, 9}, image);
  std::string cue = FileBytes(image);
  // Each search text ends with the newline, so the whole end of the TRACK line is matched and a
  // FLAGS line goes straight after it, before the track's INDEX lines.
  for (const auto& [from, to] : {std::pair{"TRACK 02 AUDIO\n", "TRACK 02 AUDIO\n    FLAGS PRE\n"},
                                 {"TRACK 03 AUDIO\n", "TRACK 03 MODE1/2352\n"},
                                 {"TRACK 04 AUDIO\n", "TRACK 04 AUDIO\n    FLAGS 4CH\n"},
                                 {"TRACK 05 AUDIO\n", "TRACK 05 AUDIO\n    FLAGS DCP\n"}})
    cue.replace(cue.find(from), std::string(from).size(), to);
  std::ofstream(image, std::ios::binary) << cue;

  const ProgramRun run = RipDisc({image});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.err.find("sondrift-disc: track 01 hides 75 sectors of audio before it (its pregap): ripped as "
                         "TRACK00.wav, the sheet's pregap of track 1\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("sondrift-disc: track 02 has pre-emphasis: its audio is kept as on the disc"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Listing(dir_ / "rip"), (std::vector<std::string>{"TRACK00.wav", "TRACK01.wav", "TRACK02.wav",
                                                             "TRACK04.wav", "TRACK05.wav", "tracks.cue",
                                                             "tracks.log", "tracks.m3u"}));
  // Track 1's range starts after its pregap, track 2's pregap ends track 1's file (150 + 60
  // sectors), track 5's ends track 4's (150 + 40).
  EXPECT_EQ(FileBytes(dir_ / "rip" / "tracks.cue"),
            "REM COMMENT \"sondrift-disc\"\n"
            "FILE \"TRACK00.wav\" WAVE\n  REM HIDDEN \"audio before track 1, ripped as TRACK00.wav\"\n"
            "  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
            "FILE \"TRACK01.wav\" WAVE\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    FLAGS PRE\n    INDEX 00 00:02:00\n"
            "FILE \"TRACK02.wav\" WAVE\n    INDEX 01 00:00:00\n"
            "FILE \"TRACK04.wav\" WAVE\n  TRACK 03 AUDIO\n    FLAGS 4CH\n    INDEX 01 00:00:00\n"
            "  TRACK 04 AUDIO\n    FLAGS DCP\n    INDEX 00 00:02:00\n"
            "FILE \"TRACK05.wav\" WAVE\n    INDEX 01 00:00:00\n");
  // The data track has no entry, so disc tracks 4 and 5 become the sheet's tracks 3 and 4 while
  // their files keep the disc's numbers. cueprint therefore counts 4 tracks, none with an ISRC.
  EXPECT_EQ(CuePrint(dir_ / "rip" / "tracks.cue"), "4\n1|\n2|\n3|\n4|\n");
  EXPECT_NE(FileBytes(dir_ / "rip" / "tracks.log").find("pre-emphasis"), std::string::npos);
  ExpectListsMatchTheFiles("five");
  // The hidden track's file holds sectors 0 to 74, as SONDRIFT rips them alone.
  ProgramOptions single;
  single.env["SONDRIFT_DRIVE"] = image;
  // The answer gives the output's name, the first sector and the count, the form RipTrack uses for
  // track 0; the result is single.wav.
  single.input = "single 0 75\n";
  single.workingDirectory = (dir_ / "single").string();
  ASSERT_EQ(RunProgram(SondriftPath(), single).exitStatus, 0);
  EXPECT_EQ(FileBytes(dir_ / "rip" / "TRACK00.wav"), FileBytes(dir_ / "single" / "single.wav"));
  EXPECT_EQ(FileBytes(dir_ / "rip" / "TRACK04.wav"), SingleTrack(image, 4));
}

TEST_F(AlbumRipperE2E, ACdrdaoTocRipsAsCdrdaoLaysItOut) {
  // A TOC as `cdrdao read-toc` writes one: pregaps of SILENCE before START, which take their
  // place on the disc; the audio from a WAVE file (its data chunk) and a raw file (big-endian).
  const test_disc::DiscPlan plan{{{1800, 0}}, "", {}, 31};
  std::vector<std::uint8_t> audio(1800 * test_disc::kSectorBytes);
  test_disc::FillSectors(plan, 0, 1800, audio);
  const std::size_t split = 1400 * test_disc::kSectorBytes;
  std::string wav = "RIFF" + std::string(4, '\0') + "WAVEfmt " + std::string("\x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0", 20) +
                    "data" + std::string(4, '\0');
  for (int k = 0; k < 4; ++k) wav[40 + static_cast<std::size_t>(k)] = static_cast<char>(split >> (8 * k));
  wav.append(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(split));
  std::string raw(audio.begin() + static_cast<std::ptrdiff_t>(split), audio.end());
  for (std::size_t k = 0; k + 1 < raw.size(); k += 2) std::swap(raw[k], raw[k + 1]);
  std::ofstream(dir_ / "data.wav", std::ios::binary) << wav;
  std::ofstream(dir_ / "b.raw", std::ios::binary) << raw;
  const fs::path toc = dir_ / "disc.toc";
  std::ofstream(toc) << "CD_DA\n// Track 1\nTRACK AUDIO\nNO COPY\nNO PRE_EMPHASIS\nTWO_CHANNEL_AUDIO\n"
                        "FILE \"data.wav\" 0 00:10:00\n"
                        "// Track 2\nTRACK AUDIO\nSILENCE 00:02:00\nFILE \"data.wav\" 00:10:00 00:08:50\nSTART 00:02:00\n"
                        "// Track 3\nTRACK AUDIO\nSILENCE 00:01:00\nFILE \"b.raw\" 0\nSTART 00:01:00\n";
  // On the disc: track 1 at 0 (750 sectors), track 2's pregap at 750 and its start at 900 (650),
  // track 3's pregap at 1550 and its start at 1625 (400), the lead-out at 2025.
  std::vector<std::uint8_t> disc(2025 * test_disc::kSectorBytes, 0);
  const auto place = [&](std::size_t at, std::size_t from, std::size_t sectors) {
    std::copy_n(audio.begin() + static_cast<std::ptrdiff_t>(from * test_disc::kSectorBytes),
                sectors * test_disc::kSectorBytes, disc.begin() + static_cast<std::ptrdiff_t>(at * test_disc::kSectorBytes));
  };
  place(0, 0, 750), place(900, 750, 650), place(1625, 1400, 400);

  const ProgramRun info = RipDisc({"--info", toc.string()});
  ASSERT_EQ(info.exitStatus, 0) << info.err;
  for (const char* line : {"\ntrack 01  audio  start 0 (00:00.00)  length 900 (00:12.00)  pregap 0 (00:00.00)",
                           "\ntrack 02  audio  start 900 (00:12.00)  length 725 (00:09.50)  pregap 150 (00:02.00)",
                           "\ntrack 03  audio  start 1625 (00:21.50)  length 400 (00:05.25)  pregap 75 (00:01.00)",
                           "\nlead-out  start 2025 (00:27.00)\nhidden track: none\n"})
    EXPECT_NE(info.out.find(line), std::string::npos) << line << "\n" << info.out;
  const ProgramRun run = RipDisc({toc.string()});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::int32_t starts[] = {0, 900, 1625, 2025};
  for (int t = 0; t < 3; ++t) {
    const std::size_t from = static_cast<std::size_t>(starts[t]) * test_disc::kSectorBytes;
    const std::size_t bytes = static_cast<std::size_t>(starts[t + 1] - starts[t]) * test_disc::kSectorBytes;
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08lx", crc32(0, disc.data() + from, static_cast<uInt>(bytes)));
    EXPECT_NE(run.err.find("TRACK0" + std::to_string(t + 1) + ".wav: " + std::to_string(starts[t + 1] - starts[t]) +
                           " sectors"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::string("read CRC-32 ") + crc), std::string::npos) << "track " << t + 1 << "\n" << run.err;
  }
}

TEST_F(AlbumRipperE2E, ThePublicHiddenTrackImageGivesTrack00AsThePregapOfTrack1) {
  const fs::path image = fs::path(SONDRIFT_TESTDATA) / "paranoia" / "hidden-track.cue";
  if (!fs::exists(image)) GTEST_SKIP() << "no public test images";
  if (FindOnPath("cueprint").empty()) GTEST_SKIP() << "cueprint (cuetools) is not installed";
  const ProgramRun run = RipDisc({image.string()});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::string sheet = FileBytes(dir_ / "rip" / "tracks.cue");
  EXPECT_NE(sheet.find("FILE \"TRACK00.wav\" WAVE\n  REM HIDDEN \"audio before track 1, ripped as TRACK00.wav\"\n"
                       "  TRACK 01 AUDIO\n    FLAGS DCP\n    INDEX 00 00:00:00\nFILE \"TRACK01.wav\" WAVE\n"
                       "    INDEX 01 00:00:00\n"),
            std::string::npos)
      << sheet;
  // TRACK00.wav and TRACK01.wav share one TRACK entry, split between INDEX 00 and INDEX 01, so
  // cueprint must count a single track though the rip wrote two files.
  EXPECT_EQ(CuePrint(dir_ / "rip" / "tracks.cue"), "1\n1|\n");
  ExpectListsMatchTheFiles("hidden-track");
}

// The hidden track is a track of the rip like the others: in the log as track 00, tested and
// copied under --test, counted alike on screen and in the log, and in the verdict.
TEST_F(AlbumRipperE2E, TheHiddenTrackIsTestedLoggedAndCountedAsATrack) {
  const std::string image = (dir_ / "hidden.cue").string();
  test_disc::WriteImage({{{150, 75}, {150, 0}}, "", {}, 24}, image);
  const ProgramRun tested = RipDisc({"--test", image});
  ASSERT_EQ(tested.exitStatus, 0) << tested.err;
  EXPECT_NE(tested.out.find("[1/3] track 00  00:01.00  TRACK00.wav\n        verified in 2 reads; AccurateRip: not checked\n"),
            std::string::npos) << tested.out;
  EXPECT_NE(tested.out.find("\n3 of 3 audio tracks ripped completely\n"), std::string::npos) << tested.out;
  std::string log = FileBytes(dir_ / "rip" / "tracks.log");
  EXPECT_NE(log.find("\ntracks:\n  - number: 0\n    file: \"TRACK00.wav\"\n    start: 0\n    sectors: 75\n"),
            std::string::npos) << log;
  EXPECT_EQ(LogStatuses(log), (std::vector<std::string>(3, "verified in 2 reads"))) << log;
  EXPECT_NE(log.find("\nverdict: \"good: 3 of 3 audio tracks verified by test and copy\"\n"), std::string::npos) << log;
  // Its reads garbled anew each time (sector 10) by a drive without C2 pointers, and no read
  // after the two to settle the sectors where they differ: unverified.
  const ProgramRun garbled =
      RipDisc({"--test", "--retries", "0", "--force", image}, {{"SONDRIFT_DRIVE_MODEL", "garble=10,c2=none"}});
  EXPECT_EQ(garbled.exitStatus, 1) << garbled.err;
  log = FileBytes(dir_ / "rip" / "tracks.log");
  EXPECT_NE(log.find("\nverdict: \"not proven: track 00: unverified: 2 reads, no two agree\"\n"), std::string::npos)
      << log;
  // One read: whole, but the hidden track has no AccurateRip entry and nothing proves it.
  const ProgramRun plain = RipDisc({"--force", image});
  ASSERT_EQ(plain.exitStatus, 0) << plain.err;
  log = FileBytes(dir_ / "rip" / "tracks.log");
  EXPECT_NE(log.find("\nverdict: \"complete, not verified: 3 of 3 audio tracks ripped completely; neither verified by "
                     "test and copy nor accurate by AccurateRip: tracks 00, 01, 02\"\n"),
            std::string::npos) << log;
  // A re-run keeps it as it keeps the others.
  const ProgramRun again = RipDisc({image});
  EXPECT_EQ(KeptTracks(again), (std::vector<std::string>{"00", "01", "02"})) << again.out;
  ExpectListsMatchTheFiles("hidden kept");
}

// A pregap of digital silence before track 1 hides nothing.
TEST_F(AlbumRipperE2E, ASilentPregapBeforeTrack1IsNoHiddenTrack) {
  const std::string image = (dir_ / "quiet.cue").string();
  // Track 1 is laid out as in the test of a disc with a hidden track: 150 sectors after a pregap
  // of 75. What differs is the silence the plan asks for, so the table of contents cannot settle
  // the question and the ripper has to look at the audio.
  test_disc::WriteImage({{{150, 75}, {150, 0}}, "", {{0, 75}}, 10}, image);
  const ProgramRun run = RipDisc({image});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err.find("hides"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "rip" / "TRACK00.wav"));
}

// The disc IDs of a table of contents as two others compute them: libdiscid (through its Python
// binding) and a computation of this test's own, from the published definitions. Prints
// "MB <id> <url-free id from libdiscid> FREEDB <own> <libdiscid's> AR <id1> <id2>".
constexpr char kIdScript[] = R"py(
import base64, hashlib, sys
import libdiscid
# Arguments: the lead-out, then each track's start with 'a' (audio) or 'd' (data), then, for a disc
# of sessions, 'S' and the lead-out of the audio's session as the disc was made.
args = sys.argv[1:]
session_lead_out = int(args.pop()[1:]) if args[-1].startswith('S') else None
lead_out, tracks = int(args[0]), [(int(t[:-1]), t[-1] == 'a') for t in args[1:]]
# MusicBrainz: the audio tracks and any data track before them; trailing data tracks (an enhanced
# CD's second session) are left out, the audio ending at its session's lead-out, or, with no
# sessions told, 11400 sectors before them (at their start when the image keeps no such gap).
end = len(tracks)
while not tracks[end - 1][1]: end -= 1
mb_lead_out = lead_out
if session_lead_out is not None:
    mb_lead_out = session_lead_out
elif end < len(tracks):
    mb_lead_out = tracks[end][0] - 11400
    if mb_lead_out <= tracks[end - 1][0]: mb_lead_out = tracks[end][0]
offsets = [mb_lead_out + 150] + [start + 150 for start, _ in tracks[:end]]
text = '%02X%02X' % (1, end) + ''.join('%08X' % (offsets[i] if i < len(offsets) else 0) for i in range(100))
own = base64.b64encode(hashlib.sha1(text.encode()).digest()).decode()
own = own.replace('+', '.').replace('/', '_').replace('=', '-')
theirs = libdiscid.put(1, end, offsets[0], offsets[1:])
# freedb: every track, data tracks too.
digits = sum(sum(int(d) for d in str((start + 150) // 75)) for start, _ in tracks)
seconds = (lead_out + 150) // 75 - (tracks[0][0] + 150) // 75
freedb = '%08x' % ((digits % 255) << 24 | seconds << 8 | len(tracks))
# AccurateRip: audio tracks only, the disc's own lead-out.
audio = [start for start, is_audio in tracks if is_audio]
ar1 = (sum(audio) + lead_out) & 0xffffffff
ar2 = (sum(max(start, 1) * (k + 1) for k, start in enumerate(audio)) + lead_out * (len(audio) + 1)) & 0xffffffff
print('MB %s %s FREEDB %s %s AR dBAR-%03d-%08x-%08x-%s.bin' % (own, theirs.id, freedb, theirs.freedb_id, len(audio), ar1, ar2, freedb))
)py";

// The value of the --info line that starts with `key`.
std::string InfoValue(const std::string& info, const std::string& key) {
  // The newline before the key ties it to the start of a line, so a key on the very first line is
  // not found. The value begins after the newline, the key and one space, hence size + 2. An
  // unknown key gives an empty string, and a value that ends the text without a newline is still
  // returned whole.
  const std::size_t at = info.find("\n" + key + " ");
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size() + 2;
  return info.substr(from, info.find('\n', from) - from);
}

TEST_F(AlbumRipperE2E, InfoTellsTheTableOfContentsTextAndTheIdsLibdiscidAndAnOwnComputationGive) {
  const std::string python = "/usr/bin/python3";
  ProgramOptions probe;
  probe.args = {"-c", "import libdiscid"};
  if (RunProgram(python, probe).exitStatus != 0)
    GTEST_SKIP() << "python3-libdiscid is not installed";
  std::ofstream(dir_ / "ids.py") << kIdScript;
  struct Case {
    std::string name;
    std::string image;          // a public image, or empty for a generated one
    test_disc::DiscPlan plan;
    std::vector<int> dataTracks;
    bool sessions = false;  // the plan marks sessions: the audio ends at the first one's lead-out
  };
  const fs::path testdata = fs::path(SONDRIFT_TESTDATA);
  std::vector<Case> cases = {
      {"plain", "", {{{900, 0}, {750, 75}, {600, 0}}, "0761234567890", {}, 11}, {}},
      {"enhanced", "", {{{12000, 0}, {9000, 0}, {15000, 0}}, "", {}, 12}, {3}},
      {"mixed-mode", "", {{{3000, 0}, {750, 150}, {600, 0}}, "", {}, 13}, {1}},
      {"enhanced-sessions", "", {{{12000, 0}, {9000, 0}, {15000, 150, true, true}}, "", {}, 16}, {}, true},
      {"enhanced-sessions-short", "", {{{900, 0}, {600, 0}, {750, 150, true, true}}, "", {}, 17}, {}, true},
  };
  for (const char* name : {"paranoia/cd-extra.cue", "paranoia/mixed-mode-cd.cue", "paranoia/hidden-track.cue",
                           "libcdio/cdda.cue"})
    if (fs::exists(testdata / name)) cases.push_back({name, (testdata / name).string(), {}, {}});
  for (const Case& c : cases) {
    std::string image = c.image;
    if (image.empty()) {
      image = (dir_ / (c.name + ".cue")).string();
      test_disc::WriteImage(c.plan, image);
      std::string cue = FileBytes(image);
      for (int n : c.dataTracks) {
        const std::string from = std::string("TRACK 0") + std::to_string(n) + " AUDIO";
        cue.replace(cue.find(from), from.size(), "TRACK 0" + std::to_string(n) + " MODE1/2352");
      }
      std::ofstream(image, std::ios::binary) << cue;
    }
    const ProgramRun run = RipDisc({"--info", image});
    ASSERT_EQ(run.exitStatus, 0) << c.name << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_TRUE(Listing(dir_ / "rip").empty()) << c.name;
    // The table of contents, as --info prints it, is the input of the other computations.
    std::vector<std::string> args = {(dir_ / "ids.py").string(),
                                     InfoValue(run.out, "lead-out ").substr(6, InfoValue(run.out, "lead-out ").find(' ', 6) - 6)};
    static const std::regex track(R"(\ntrack \d\d  (audio|data )  start (\d+) )");
    for (std::sregex_iterator it(run.out.begin(), run.out.end(), track), end; it != end; ++it)
      args.push_back((*it)[2].str() + ((*it)[1] == "audio" ? "a" : "d"));
    ASSERT_GT(args.size(), 2u) << run.out;
    if (c.sessions) {
      const test_disc::Layout layout = test_disc::LayoutOf(c.plan);
      const std::int32_t audioEnd = layout.pregapStarts.back();
      args.push_back("S" + std::to_string(audioEnd));
      EXPECT_NE(run.out.find("; sessions 2\n"), std::string::npos) << c.name << "\n" << run.out;
      EXPECT_NE(run.out.find("\nsession 1  tracks 01 to 02  lead-out " + std::to_string(audioEnd) + " ("),
                std::string::npos)
          << run.out;
      // On the disc, as a drive has it, the lead-out and the next lead-in lie between the sessions.
      EXPECT_NE(run.out.find("\nsession 2  tracks 03 to 03  lead-out " + std::to_string(layout.leadOut + 11250) + " ("),
                std::string::npos)
          << run.out;
      // The last audio track ends at its session's lead-out.
      const std::string track2 = "\ntrack 02  audio  start " + std::to_string(layout.trackStarts[1]) + " (";
      const std::size_t at = run.out.find(track2);
      ASSERT_NE(at, std::string::npos) << run.out;
      const std::string line = run.out.substr(at + 1, run.out.find('\n', at + 1) - at - 1);
      EXPECT_NE(line.find("  length " + std::to_string(audioEnd - layout.trackStarts[1]) + " ("), std::string::npos)
          << line;
    } else if (!c.dataTracks.empty() && c.dataTracks.back() == 3) {
      EXPECT_NE(run.out.find("; sessions 1 (a data track after the audio"), std::string::npos) << run.out;
    }
    ProgramOptions ids;
    ids.args = args;
    const ProgramRun computed = RunProgram(python, ids);
    ASSERT_EQ(computed.exitStatus, 0) << computed.err;
    std::istringstream fields(computed.out);
    std::string mb, own, libdiscid, freedb, ownFreedb, libdiscidFreedb, ar, accurateRip;
    fields >> mb >> own >> libdiscid >> freedb >> ownFreedb >> libdiscidFreedb >> ar >> accurateRip;
    EXPECT_EQ(own, libdiscid) << c.name;
    EXPECT_EQ(InfoValue(run.out, "MusicBrainz disc ID"), own) << c.name << "\n" << run.out;
    EXPECT_NE(InfoValue(run.out, "MusicBrainz lookup").find("musicbrainz.org/cdtoc/attach?id=" + own + "&"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(InfoValue(run.out, "freedb disc ID"), ownFreedb) << c.name;
    EXPECT_EQ(InfoValue(run.out, "CTDB TOC ID").size(), 28u) << run.out;
    // libdiscid's freedb ID counts the tracks MusicBrainz counts: the same for discs of audio alone.
    if (run.out.find("  data  ") == std::string::npos) {
      EXPECT_EQ(ownFreedb, libdiscidFreedb) << c.name;
    }
    EXPECT_EQ(InfoValue(run.out, "AccurateRip"), accurateRip) << c.name;
  }
}

// Two TOCs `cdrdao read-toc` wrote of real discs, as whipper's test suite keeps them
// (github.com/whipper-team/whipper, whipper/test/bloc.toc and capital.1.toc), with the cd-discid
// offsets (and for Silent Alarm the freedb ID and AccurateRip response name) its
// test_image_toc.py gives of the discs.
// Bloc Party, "Silent Alarm": 03:22:70 of SILENCE before track 1's START (where the disc hides a
// track, which read-toc does not read) moves every track after it.
const char* const kSilentAlarmToc = R"(CD_DA


// Track 1
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
SILENCE 03:22:70
FILE "data.wav" 0 04:21:74
START 03:22:70


// Track 2
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
FILE "data.wav" 04:21:74 03:40:13


// Track 3
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
FILE "data.wav" 08:02:12 03:55:33


// Track 4
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
FILE "data.wav" 11:57:45 03:20:30


// Track 5
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
FILE "data.wav" 15:18:00 02:47:40
START 00:00:72


// Track 6
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
FILE "data.wav" 18:05:40 03:29:50
START 00:00:41


// Track 7
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
FILE "data.wav" 21:35:15 04:25:59
START 00:00:17


// Track 8
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
FILE "data.wav" 26:00:74 03:35:15
START 00:00:04


// Track 9
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
FILE "data.wav" 29:36:14 04:19:63
START 00:00:11


// Track 10
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
FILE "data.wav" 33:56:02 03:52:24


// Track 11
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
FILE "data.wav" 37:48:26 03:56:19
START 00:00:43


// Track 12
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
FILE "data.wav" 41:44:45 04:11:41
START 00:01:41


// Track 13
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
FILE "data.wav" 45:56:11 04:43:60
START 00:00:22

)";
// Capital's first session (its data session is another TOC): the same, and track 2 begins 20535
// sectors of data.wav after track 1's start at 24170.
const char* const kCapitalToc = R"(CD_DA


// Track 1
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
ISRC "GBAAA0300350"
SILENCE 05:22:20
FILE "data.wav" 0 04:32:55
START 05:22:20


// Track 2
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
ISRC "GBAAA0300351"
FILE "data.wav" 04:32:55 04:16:02
START 00:01:05


// Track 3
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
ISRC "GBAAA0300352"
FILE "data.wav" 08:48:57 03:03:65
START 00:01:38


// Track 4
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
ISRC "GBAAA0300353"
FILE "data.wav" 11:52:47 02:16:03
START 00:01:43


// Track 5
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
ISRC "GBAAA0300355"
FILE "data.wav" 14:08:50 03:32:55
START 00:01:50


// Track 6
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
ISRC "GBAAA0300356"
FILE "data.wav" 17:41:30 03:09:70
START 00:01:20


// Track 7
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
ISRC "GBAAA0300357"
FILE "data.wav" 20:51:25 02:27:25
START 00:01:00


// Track 8
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
ISRC "GBAAA0300358"
FILE "data.wav" 23:18:50 02:46:35
START 00:00:35


// Track 9
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
ISRC "GBAAA0300359"
FILE "data.wav" 26:05:10 05:02:72
START 00:00:60


// Track 10
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
ISRC "GBAAA0300360"
FILE "data.wav" 31:08:07 03:50:38
START 00:00:60


// Track 11
TRACK AUDIO
NO COPY
NO PRE_EMPHASIS
TWO_CHANNEL_AUDIO
ISRC "GBAAA0300361"
FILE "data.wav" 34:58:45 03:35:10
START 00:00:65

)";

TEST_F(AlbumRipperE2E, RealTocsFromCdrdaoReadTocGiveTheDiscsOffsetsAndIds) {
  const struct Case {
    const char* name;
    const char* toc;
    std::vector<std::int32_t> discid;  // cd-discid's offsets, Red Book LBAs
    const char* track1;
    const char* freedb;
    const char* accurateRip;
  } cases[] = {
      {"Silent Alarm", kSilentAlarmToc,
       {15370, 35019, 51532, 69190, 84292, 96826, 112527, 132448, 148595, 168072, 185539, 203331, 222103},
       "track 01  audio  start 15220 (03:22.70)  length 19649 (04:21.74)  pregap 15220 ", "ad0be00d",
       "dBAR-013-001af2de-0105994e-ad0be00d.bin"},
      {"Capital", kCapitalToc,
       {24320, 44855, 64090, 77885, 88095, 104020, 118245, 129255, 141765, 164487, 181780},
       "track 01  audio  start 24170 (05:22.20)  length 20535 (04:33.60)  pregap 24170 ", nullptr, nullptr},
  };
  // data.wav, long enough for both and silent (sparse: nothing is written or read).
  const std::uint32_t bytes = 60 * 60 * 75 * test_disc::kSectorBytes;
  std::string wav = "RIFF" + std::string(4, '\0') + "WAVEfmt " +
                    std::string("\x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0", 20) + "data";
  for (int k = 0; k < 4; ++k) wav += static_cast<char>(bytes >> (8 * k));
  std::ofstream(dir_ / "data.wav", std::ios::binary) << wav;
  fs::resize_file(dir_ / "data.wav", wav.size() + bytes);
  for (const Case& c : cases) {
    std::ofstream(dir_ / "disc.toc") << c.toc;
    const ProgramRun info = RipDisc({"--info", (dir_ / "disc.toc").string()});
    ASSERT_EQ(info.exitStatus, 0) << c.name << ": " << info.err;
    for (std::size_t t = 0; t < c.discid.size(); ++t) {
      char line[64];
      std::snprintf(line, sizeof line, "\ntrack %02zu  audio  start %d ", t + 1, c.discid[t] - 150);
      EXPECT_NE(info.out.find(line), std::string::npos) << c.name << ": " << line << "\n" << info.out;
    }
    EXPECT_NE(info.out.find(std::string("\n") + c.track1), std::string::npos) << c.name << "\n" << info.out;
    if (c.freedb) {
      EXPECT_EQ(InfoValue(info.out, "freedb disc ID"), c.freedb) << info.out;
      EXPECT_EQ(InfoValue(info.out, "AccurateRip"), c.accurateRip) << info.out;
    }
  }
}

TEST_F(AlbumRipperE2E, InfoTellsStartsLengthsPregapsFlagsTextAndAHiddenTrack) {
  const fs::path hidden = fs::path(SONDRIFT_TESTDATA) / "paranoia" / "hidden-track.cue";
  if (!fs::exists(hidden)) GTEST_SKIP() << "no public test images";
  const ProgramRun run = RipDisc({"--info", hidden.string()});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // The figures hang together: 150 + 152 = 302 is the lead-out, and at 75 sectors a second 302 is
  // 4 seconds and 2 sectors, printed as 00:04.02.
  EXPECT_NE(run.out.find("\ncatalog 0000010271955\ntitle \"Join us now we have the software\"\n"
                         "performer \"Richard Stallman\"\ntracks 1 to 1, 1 audio, 0 data; sessions 1\n"
                         "track 01  audio  start 150 (00:02.00)  length 152 (00:02.02)  pregap 150 (00:02.00)  "
                         "flags DCP\nlead-out  start 302 (00:04.02)\n"
                         "hidden track: 150 sectors (00:02.00) of audio before track 01 (its pregap)\n"),
            std::string::npos)
      << run.out;
  const std::string image = (dir_ / "text.cue").string();
  test_disc::WriteImage({{{300, 0}, {300, 0}}, "", {}, 14}, image);
  std::string cue = FileBytes(image);
  // The flags go in as PRE 4CH and are expected back as 4CH PRE, so the output has an order of its
  // own. The 15 characters replaced include the newline that ends the TRACK line.
  cue.replace(cue.find("TRACK 02 AUDIO\n"), 15, "TRACK 02 AUDIO\n    FLAGS PRE 4CH\n    ISRC GBAYE0000351\n");
  std::ofstream(image, std::ios::binary) << cue;
  const ProgramRun text = RipDisc({"--info", image});
  ASSERT_EQ(text.exitStatus, 0) << text.err;
  EXPECT_NE(text.out.find("\ntrack 02  audio  start 300 (00:04.00)  length 300 (00:04.00)  pregap 0 (00:00.00)  "
                          "flags 4CH PRE\n          ISRC GBAYE0000351\n"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(RipDisc({"--info", image, "2"}).exitStatus, 2);
}

TEST_F(AlbumRipperE2E, TheDiscsProgressFollowsEachTrackInProgressRecords) {
  const std::string image = (dir_ / "three.cue").string();
  test_disc::WriteImage({{{100, 0}, {200, 0}, {300, 0}}, "", {}, 15}, image);
  const ProgramRun run = RipDisc({image}, {{"SONDRIFT_PROGRESS", "stderr"}});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // The count of sectors runs on over the tracks: 100, then 100 + 200 = 300, then 300 + 300 = 600.
  // The times vary from run to run, so they are matched as numbers but left outside the group that
  // is compared.
  const std::vector<std::string> records =
      Matches(run.err, "\nsondrift-disc: progress (tracks=\\S+ read=\\S+) elapsed=[0-9.]+ left=[0-9.]+\n");
  EXPECT_EQ(records, (std::vector<std::string>{"tracks=1/3 read=100/600", "tracks=2/3 read=300/600",
                                               "tracks=3/3 read=600/600"}))
      << run.err;
  // Standard output is no terminal here: it keeps to its own lines.
  EXPECT_EQ(run.out.find("disc: "), std::string::npos) << run.out;
}

TEST_F(AlbumRipperE2E, EachTracksProgressRecordsCarryTheDiscsReadsUpToItsTotal) {
  const std::string image = (dir_ / "three.cue").string();
  test_disc::WriteImage({{{100, 0}, {200, 0}, {300, 0}}, "", {}, 15}, image);
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::uint64_t> afterEachTrack;  // the disc's sectors read as each track ends
  } cases[] = {
      {"one read a track", {image}, {100, 300, 600}},
      {"tested reads count twice", {"--test", image}, {200, 600, 1200}},
  };
  for (const Case& c : cases) {
    // Emptied for each case: a track kept from the case before would not be read, and its sectors
    // would be missing from the counts.
    fs::remove_all(dir_ / "rip");
    fs::create_directories(dir_ / "rip");
    const ProgramRun run = RipDisc(c.arguments, {{"SONDRIFT_PROGRESS", "stderr"}});
    ASSERT_EQ(run.exitStatus, 0) << c.name << "\n" << run.err;
    // The tracks' records grow, and the last one of each track's runs says what the rip read by then.
    std::vector<std::uint64_t> ends;
    std::uint64_t last = 0;
    std::size_t records = 0;
    std::istringstream lines(run.err);
    // The prefixes tell the two writers apart: "sondrift:" for the run that reads a track,
    // "sondrift-disc:" for the ripper around it. The time left may be a dash instead of a number.
    const std::regex record("sondrift: progress percent=.* disc_read=([0-9]+) disc_left=(-|[0-9.]+)");
    const std::regex disc("sondrift-disc: progress tracks=\\S+ read=([0-9]+)/.*");
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (std::regex_match(line, m, record)) {
        const std::uint64_t read = std::stoull(m[1]);
        EXPECT_GE(read, last) << c.name << ": " << line;
        last = read;
        ++records;
      } else if (std::regex_match(line, m, disc)) {
        // When the ripper reports a track done, the newest record from its runs must already have
        // reached the same total. With --test both reads count, so the 100-sector track ends at
        // 200, the next at 200 + 400 = 600 and the last at 600 + 600 = 1200.
        EXPECT_EQ(last, std::stoull(m[1])) << c.name << ": " << line;
        ends.push_back(last);
      }
    }
    EXPECT_GT(records, ends.size()) << c.name;
    EXPECT_EQ(ends, c.afterEachTrack) << c.name << "\n" << run.err;
  }
}

TEST_F(AlbumRipperE2E, ARerunAfterAStoppedRipKeepsTheCompleteTracksAndEndsWithEveryTrackComplete) {
  const std::string image = (dir_ / "four.cue").string();
  test_disc::WriteImage({{{150, 0}, {1500, 0}, {150, 0}, {150, 0}}, "0761234567890", {}, 16}, image);
  // SIGTERM while track 2 is read: that run finishes its file early, and the rip ends.
  // The drive model's log tells when track 2's run reads (its lines end with the track).
  const fs::path reads = dir_ / "reads.log";
  ProgramOptions options = Options({image}, {{"SONDRIFT_DRIVE_MODEL", "speed=2,log=" + reads.string()}});
  options.actWhenOutputHas = "[2/4] track 02";
  options.action = [&](RunningProgram& running) {
    WaitFor([&] { return FileBytes(reads).find(" 2\n") != std::string::npos; });
    kill(running.pid, SIGTERM);
  };
  const ProgramRun cancelled = RunProgram(SondriftDiscPath(), options);
  ASSERT_EQ(cancelled.signal, SIGTERM) << cancelled.err;
  ExpectListsMatchTheFiles("cancelled");
  const std::string sheet = FileBytes(dir_ / "rip" / "tracks.cue");
  EXPECT_NE(sheet.find("FILE \"TRACK02.wav\" WAVE\n  REM INCOMPLETE"), std::string::npos) << sheet;
  const fs::file_time_type firstWritten = fs::last_write_time(dir_ / "rip" / "TRACK01.wav");

  const ProgramRun resumed = RipDisc({image});
  ASSERT_EQ(resumed.exitStatus, 0) << resumed.err;
  EXPECT_NE(resumed.out.find("        track 01 (TRACK01.wav) kept: ripped completely by an earlier run"),
            std::string::npos)
      << resumed.out;
  EXPECT_NE(resumed.out.find("[1/3] track 02"), std::string::npos) << resumed.out;
  EXPECT_NE(resumed.out.find("4 of 4 audio tracks ripped completely"), std::string::npos) << resumed.out;
  EXPECT_EQ(fs::last_write_time(dir_ / "rip" / "TRACK01.wav"), firstWritten);
  for (int n = 1; n <= 4; ++n)
    EXPECT_EQ(FileBytes(dir_ / "rip" / ("TRACK0" + std::to_string(n) + ".wav")), SingleTrack(image, n)) << n;
  ExpectListsMatchTheFiles("resumed");
  const std::string log = FileBytes(dir_ / "rip" / "tracks.log");
  EXPECT_EQ(LogStatuses(log), (std::vector<std::string>(4, "complete"))) << log;
  // One read each and no AccurateRip response: whole, but nothing proves the audio.
  EXPECT_NE(log.find("\nverdict: \"complete, not verified: 4 of 4 audio tracks ripped completely; neither verified by "
                     "test and copy nor accurate by AccurateRip: tracks 01, 02, 03, 04\"\n"),
            std::string::npos)
      << log;
}

TEST_F(AlbumRipperE2E, AChangedFileIsRippedAgainForceRipsAllAndATrackListKeepsTheOthersInTheLists) {
  const std::string image = (dir_ / "three.cue").string();
  test_disc::WriteImage({{{150, 0}, {150, 0}, {150, 0}}, "", {}, 17}, image);
  ASSERT_EQ(RipDisc({image}).exitStatus, 0);
  {
    std::fstream wav(dir_ / "rip" / "TRACK02.wav", std::ios::in | std::ios::out | std::ios::binary);
    wav.seekp(1000);
    wav.put('\x55');
  }
  const ProgramRun again = RipDisc({image});
  ASSERT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_NE(again.out.find("track 01 (TRACK01.wav) kept"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("track 03 (TRACK03.wav) kept"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("[1/1] track 02"), std::string::npos) << again.out;
  EXPECT_EQ(FileBytes(dir_ / "rip" / "TRACK02.wav"), SingleTrack(image, 2));
  ExpectListsMatchTheFiles("changed");

  const ProgramRun forced = RipDisc({"--force", image});
  ASSERT_EQ(forced.exitStatus, 0) << forced.err;
  EXPECT_EQ(forced.out.find("kept"), std::string::npos) << forced.out;
  EXPECT_NE(forced.out.find("[3/3] track 03"), std::string::npos) << forced.out;

  // Track 2 alone, again: the sheet, playlist and log still tell tracks 1 and 3.
  const ProgramRun one = RipDisc({"--force", image, "2"});
  ASSERT_EQ(one.exitStatus, 0) << one.err;
  EXPECT_NE(one.out.find("[1/1] track 02"), std::string::npos) << one.out;
  ExpectListsMatchTheFiles("track list");
  EXPECT_EQ(LogStatuses(FileBytes(dir_ / "rip" / "tracks.log")), (std::vector<std::string>(3, "complete")));
  // Tracks 1 and 3 stay as the earlier run left them: whole, unmarked, in the playlist.
  const std::string sheet = FileBytes(dir_ / "rip" / "tracks.cue");
  EXPECT_EQ(sheet.find("REM INCOMPLETE"), std::string::npos) << sheet;
  EXPECT_EQ(Matches(FileBytes(dir_ / "rip" / "tracks.m3u"), "\n(TRACK[0-9]+\\.wav)"),
            (std::vector<std::string>{"TRACK01.wav", "TRACK02.wav", "TRACK03.wav"}));

  // Under --test only verified tracks are kept: these were read once.
  const ProgramRun tested = RipDisc({"--test", image});
  ASSERT_EQ(tested.exitStatus, 0) << tested.err;
  EXPECT_EQ(tested.out.find("kept"), std::string::npos) << tested.out;
  const ProgramRun testedAgain = RipDisc({"--test", image});
  EXPECT_NE(testedAgain.out.find("track 03 (TRACK03.wav) kept: verified by an earlier run"), std::string::npos)
      << testedAgain.out;
  EXPECT_EQ(RipDisc({"--resume", "--force", image}).exitStatus, 2);
}

// A track an earlier run failed stays in the sheet (marked) while other tracks are ripped, so that
// its file is still known as this program's, and a later run rips it.
TEST_F(AlbumRipperE2E, AFailedTrackOfAnEarlierRunStaysMarkedUntilARunRipsIt) {
  const std::string image = (dir_ / "three.cue").string();
  test_disc::WriteImage({{{150, 0}, {150, 0}, {150, 0}}, "", {}, 18}, image);
  // Tracks of 150 sectors put sectors 200 to 210 inside track 2, which spans 150 to 299, so that
  // track fails and its neighbours stay complete.
  const ProgramRun failed = RipDisc({image}, {{"SONDRIFT_DRIVE_MODEL", "error=200-210"}});
  ASSERT_EQ(failed.exitStatus, 1) << failed.err;
  ASSERT_TRUE(fs::exists(dir_ / "rip" / "TRACK02.wav"));
  // --force is needed because track 3 is already complete. Naming it alone leaves track 2 out of
  // this run, which is why the exit status is 0 although the sheet still holds an incomplete
  // track.
  const ProgramRun other = RipDisc({"--force", image, "3"});
  ASSERT_EQ(other.exitStatus, 0) << other.err;
  const std::string sheet = FileBytes(dir_ / "rip" / "tracks.cue");
  EXPECT_NE(sheet.find("FILE \"TRACK02.wav\" WAVE\n  REM INCOMPLETE"), std::string::npos) << sheet;
  ExpectListsMatchTheFiles("a track list after a failure");
  EXPECT_NE(FileBytes(dir_ / "rip" / "tracks.log").find("not ripped well by an earlier run"), std::string::npos);
  const ProgramRun all = RipDisc({image});
  ASSERT_EQ(all.exitStatus, 0) << all.err;
  EXPECT_NE(all.out.find("[1/1] track 02"), std::string::npos) << all.out;
  EXPECT_EQ(FileBytes(dir_ / "rip" / "TRACK02.wav"), SingleTrack(image, 2));
  EXPECT_EQ(LogStatuses(FileBytes(dir_ / "rip" / "tracks.log")), (std::vector<std::string>(3, "complete")));
  ExpectListsMatchTheFiles("all ripped");
}

// A kept track is proven again: the folder's log is of this disc, read with this run's read
// offset, and the file is byte for byte one sondrift writes, its data the CRC the log gives.
TEST_F(AlbumRipperE2E, ATrackIsKeptOnlyWhenTheLogsDiscReadingAndFileAllHoldStill) {
  const std::string image = (dir_ / "three.cue").string();
  test_disc::WriteImage({{{150, 0}, {150, 0}, {150, 0}}, "0761234567890", {}, 21}, image);
  ASSERT_EQ(RipDisc({image}).exitStatus, 0);
  // Track 1's header edited to mono 44.1 kHz (its data, and so its CRC, unchanged); 1000 bytes
  // after track 2's data.
  {
    std::fstream wav(dir_ / "rip" / "TRACK01.wav", std::ios::in | std::ios::out | std::ios::binary);
    wav.seekp(22);
    wav.write("\x01\x00\x44\xac\x00\x00\x88\x58\x01\x00\x02\x00", 12);
  }
  std::ofstream(dir_ / "rip" / "TRACK02.wav", std::ios::binary | std::ios::app) << std::string(1000, '\x11');
  const ProgramRun edited = RipDisc({image});
  ASSERT_EQ(edited.exitStatus, 0) << edited.err;
  EXPECT_EQ(KeptTracks(edited), std::vector<std::string>{"03"}) << edited.out;
  for (int n = 1; n <= 2; ++n)
    EXPECT_EQ(FileBytes(dir_ / "rip" / ("TRACK0" + std::to_string(n) + ".wav")), SingleTrack(image, n)) << n;
  // Another read offset than the log's reads other audio: nothing is kept.
  const ProgramRun shifted = RipDisc({image}, {{"SONDRIFT_READ_OFFSET", "+6"}});
  ASSERT_EQ(shifted.exitStatus, 0) << shifted.err;
  EXPECT_TRUE(KeptTracks(shifted).empty()) << shifted.out;
  EXPECT_NE(shifted.out.find("[3/3] track 03"), std::string::npos) << shifted.out;
  const ProgramRun same = RipDisc({image}, {{"SONDRIFT_READ_OFFSET", "6"}});
  EXPECT_EQ(KeptTracks(same), (std::vector<std::string>{"01", "02", "03"})) << same.out;
}

// A folder that holds the rip of another disc, even one of as many tracks or the same layout
// with another catalog number, is refused before anything is written, naming that disc;
// --force rips over it and takes nothing from its log.
TEST_F(AlbumRipperE2E, AFolderHoldingAnotherDiscsRipIsRefusedUnlessForced) {
  const std::string first = (dir_ / "first.cue").string();
  test_disc::WriteImage({{{150, 0}, {150, 0}, {150, 0}}, "0761234567890", {}, 22}, first);
  ASSERT_EQ(RipDisc({first}).exitStatus, 0);
  const std::vector<std::string> names = Matches(FileBytes(dir_ / "rip" / "tracks.log"), "AccurateRip file: \"([^\"]+)\"");
  ASSERT_EQ(names.size(), 1u);
  const std::string sameCount = (dir_ / "same-count.cue").string();
  test_disc::WriteImage({{{160, 0}, {150, 0}, {140, 0}}, "0761234567890", {}, 23}, sameCount);
  const std::string sameLayout = (dir_ / "same-layout.cue").string();
  test_disc::WriteImage({{{150, 0}, {150, 0}, {150, 0}}, "0000000000017", {}, 22}, sameLayout);
  for (const std::string& other : {sameCount, sameLayout}) {
    std::map<std::string, std::string> before;
    for (const std::string& name : Listing(dir_ / "rip")) before[name] = FileBytes(dir_ / "rip" / name);
    const ProgramRun refused = RipDisc({other});
    EXPECT_EQ(refused.exitStatus, 1) << other << ": " << refused.err;
    EXPECT_EQ(refused.err, "sondrift-disc: this folder holds the rip of another disc (" + names[0] +
                               ", its tracks.log); nothing was ripped (--force rips this disc over it)\n")
        << other;
    std::map<std::string, std::string> after;
    for (const std::string& name : Listing(dir_ / "rip")) after[name] = FileBytes(dir_ / "rip" / name);
    EXPECT_EQ(after, before) << other;
  }
  const ProgramRun forced = RipDisc({"--force", sameLayout});
  ASSERT_EQ(forced.exitStatus, 0) << forced.err;
  EXPECT_TRUE(KeptTracks(forced).empty()) << forced.out;
  for (int n = 1; n <= 3; ++n)
    EXPECT_EQ(FileBytes(dir_ / "rip" / ("TRACK0" + std::to_string(n) + ".wav")), SingleTrack(sameLayout, n)) << n;
  ExpectListsMatchTheFiles("forced over another disc");
  // The folder is this disc's now: a run of it resumes.
  EXPECT_EQ(KeptTracks(RipDisc({sameLayout})), (std::vector<std::string>{"01", "02", "03"}));
}

// A re-rip that does not take a track whole leaves its audio beside the earlier file, and the log
// names both; a later whole rip of the track takes that partial away; a file at the partial's
// name that no rip left is never written over.
TEST_F(AlbumRipperE2E, APartialFileIsNamedInTheLogAndOnlyTheRipsOwnIsReplaced) {
  const std::string image = (dir_ / "three.cue").string();
  // Track 2 holds sectors 150-1649: a fault at 1400 or 1500 ends its read after some chunks.
  test_disc::WriteImage({{{150, 0}, {1500, 0}, {150, 0}}, "", {}, 25}, image);
  ASSERT_EQ(RipDisc({image}).exitStatus, 0);
  const fs::path partial = dir_ / "rip" / "TRACK02.partial.wav";
  const std::string earlier = FileBytes(dir_ / "rip" / "TRACK02.wav");
  const auto entryOfTrack2 = [](const std::string& log) {
    const std::size_t from = log.find("\n  - number: 2\n");
    const std::size_t to = std::min(log.find("\n  - number: 3\n", from), log.find("\nverdict: ", from));
    return from == std::string::npos ? std::string() : log.substr(from + 1, to - from);
  };
  const std::string earlierEntry = entryOfTrack2(FileBytes(dir_ / "rip" / "tracks.log"));
  ASSERT_NE(earlierEntry.find("    sectors: 1500\n"), std::string::npos) << earlierEntry;
  const std::string partialLines =
      "    partial file: \"TRACK02.partial.wav\"\n    file kept: \"TRACK02.wav as it was before this read\"\n";
  // Each failed re-rip (the second replacing the rip's own partial) leaves the earlier whole file:
  // the lists count it whole, and its entry is the earlier one, naming the partial beside it.
  // Under --test the other tracks, whole after one read, are not proven but still whole.
  for (const std::string fault : {"error=1400:8", "error=1500:8", "--test error=1400:8"}) {
    std::vector<std::string> args{"--force", image, "2"};
    if (fault.starts_with("--test")) args.insert(args.begin(), "--test");
    const ProgramRun failed = RipDisc(args, {{"SONDRIFT_DRIVE_MODEL", fault.substr(fault.find("error="))}});
    EXPECT_EQ(failed.exitStatus, 1) << fault << ": " << failed.err;
    EXPECT_EQ(FileBytes(dir_ / "rip" / "TRACK02.wav"), earlier) << fault;
    ASSERT_TRUE(fs::exists(partial)) << fault;
    EXPECT_EQ(entryOfTrack2(FileBytes(dir_ / "rip" / "tracks.log")), earlierEntry + partialLines) << fault;
    EXPECT_EQ(FileBytes(dir_ / "rip" / "tracks.cue").find("REM INCOMPLETE"), std::string::npos) << fault;
    ExpectListsMatchTheFiles(fault);
  }
  std::string log;
  const ProgramRun whole = RipDisc({"--force", image, "2"});
  ASSERT_EQ(whole.exitStatus, 0) << whole.err;
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_EQ(FileBytes(dir_ / "rip" / "TRACK02.wav"), SingleTrack(image, 2));
  log = FileBytes(dir_ / "rip" / "tracks.log");
  EXPECT_EQ(log.find("partial file"), std::string::npos) << log;
  ExpectListsMatchTheFiles("whole again");
  WriteFileBytes(partial, "my notes\n");
  const ProgramRun refused = RipDisc({"--force", image, "2"}, {{"SONDRIFT_DRIVE_MODEL", "error=1400:8"}});
  EXPECT_EQ(refused.exitStatus, 1) << refused.err;
  EXPECT_EQ(refused.err, "sondrift-disc: TRACK02.partial.wav: exists and is not a partial file a rip of this folder "
                         "left; nothing was written (move it away or rip in another folder)\n");
  EXPECT_EQ(FileBytes(partial), "my notes\n");
  EXPECT_EQ(FileBytes(dir_ / "rip" / "TRACK02.wav"), SingleTrack(image, 2));
}

// The image file is the drive's disc: the test replaces it (sheet and data file, each renamed
// over the old one) while track 1 is read. That run keeps reading the files it opened; the next
// run would open the new disc, and the check before track 2 stops the rip.
TEST_F(AlbumRipperE2E, ADiscSwappedBetweenTracksStopsTheRipWithTheFirstDiscsTracksAndATrueSheet) {
  fs::create_directories(dir_ / "a");
  fs::create_directories(dir_ / "b");
  const test_disc::DiscPlan first{{{375, 0}, {150, 0}, {150, 0}}, "0761234567890", {}, 5};
  // The first disc is written twice from the same plan. The copy in folder a is not touched by the
  // swap and serves later as the reference for TRACK01.wav.
  test_disc::WriteImage(first, (dir_ / "a" / "disc.cue").string());
  test_disc::WriteImage(first, (dir_ / "disc.cue").string());
  // The second disc has the same catalogue number and the same 675 sectors in all, and its track 2
  // also starts at 375. Track 3 moves from 525 to 535, so the ripper has to compare the starts of
  // the tracks to notice the change, and its message must name track 3.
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
  // No TRACK02.wav may be there: the check comes before the next run is started, and so before
  // anything of the second disc is written.
  EXPECT_EQ(Listing(dir_ / "rip"), (std::vector<std::string>{"TRACK01.wav", "tracks.cue", "tracks.log", "tracks.m3u"}));
  EXPECT_EQ(FileBytes(dir_ / "rip" / "TRACK01.wav"), SingleTrack((dir_ / "a" / "disc.cue").string(), 1));
  ExpectListsMatchTheFiles("swapped");
}

// A full disc of 99 short tracks. Each try (an instance of its own) picks a random track of its
// own stretch of the disc and a random moment while it (or the gap after it) runs, so that a try
// ends soon after it began and the tries together reach from the first track to the last; the
// last try stops the last track.
constexpr int kSigtermTries = 8;

class SigtermAtAnyMoment : public AlbumRipperE2E, public ::testing::WithParamInterface<int> {};

TEST_P(SigtermAtAnyMoment, LeavesASheetAndPlaylistThatTellTheFiles) {
  const int kTracks = 99;
  const int attempt = GetParam();
  test_disc::DiscPlan plan;
  for (int n = 0; n < kTracks; ++n) plan.tracks.push_back({30 + n % 7, n % 3 == 1 ? 10 : 0});  // track 1 hides no track
  const std::string image = (dir_ / "many.cue").string();
  test_disc::WriteImage(plan, image);
  std::mt19937 random(::testing::UnitTest::GetInstance()->random_seed() + static_cast<unsigned>(attempt));
  const int stretch = kTracks / (kSigtermTries - 1);
  const int track = attempt + 1 == kSigtermTries
                        ? kTracks
                        : 1 + attempt * stretch + std::uniform_int_distribution<int>(0, stretch - 1)(random);
  const int delayMs = std::uniform_int_distribution<int>(0, 150)(random);
  ProgramOptions options = Options({image}, {{"SONDRIFT_DRIVE_MODEL", "speed=20"}});
  char shown[32];
  std::snprintf(shown, sizeof shown, "[%d/%d]", track, kTracks);
  options.actWhenOutputHas = shown;
  options.actionDelayMs = delayMs;
  options.action = [](RunningProgram& running) { kill(running.pid, SIGTERM); };
  const ProgramRun run = RunProgram(SondriftDiscPath(), options);
  const std::string label = "SIGTERM " + std::to_string(delayMs) + " ms after " + shown;
  EXPECT_TRUE(run.signal == SIGTERM || run.exitStatus == 0) << label << ": " << run.err;
  // The signal came while the disc was ripped: in the first half, dozens of tracks (each a run
  // of its own) were still to come.
  EXPECT_NE(run.out.find(shown), std::string::npos) << label;
  if (track <= kTracks / 2) {
    EXPECT_EQ(run.signal, SIGTERM) << label;
  }
  ExpectListsMatchTheFiles(label);
}

INSTANTIATE_TEST_SUITE_P(AlbumRipperE2E, SigtermAtAnyMoment, ::testing::Range(0, kSigtermTries),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param + 1 == kSigtermTries ? std::string("InTheLastTrack")
                                                                  : "InStretch" + std::to_string(info.param + 1);
                         });

// What the folder holds under its files' own names: each name with its size and time of last
// change (a temporary file, which a child being killed may still be finishing a write to, is left
// out).
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> FolderState(const fs::path& folder) {
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> state;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().find(".sondrift-") == std::string::npos)
      state[entry.path().filename().string()] = {entry.is_regular_file() ? entry.file_size() : 0,
                                                 entry.last_write_time()};
  return state;
}

// Whether process `pid` has ended and waits to be reaped.
bool IsZombie(pid_t pid) {
  const std::string stat = FileBytes("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// Whether no process holds the lock file at `path` (or there is none).
bool LockIsFree(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return true;
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

// One track entry of a rip log.
struct LoggedTrack {
  std::string file, status, fileCrc;
  long sectors = 0;
};

// The log's track entries, and the disc's track lengths it gives by file.
std::vector<LoggedTrack> LoggedTracks(const std::string& log) {
  std::vector<LoggedTrack> tracks;
  const std::size_t begin = log.find("\ntracks:\n");
  if (begin == std::string::npos) return tracks;
  static const std::regex kEntry(
      "\n  - number: [0-9]+\n    file: \"([^\"]*)\"\n    start: [0-9]+\n    sectors: ([0-9]+)\n"
      "(?:[^-][^\n]*\n)*?    (?:file CRC: (null|\"[0-9a-f]{8}\")\n(?:    [^\n]*\n)*?    peak: [^\n]*\n    )?status: \"([^\"]*)\"");
  const std::string text = log.substr(begin);
  for (std::sregex_iterator it(text.begin(), text.end(), kEntry), end; it != end; ++it) {
    const std::string crc = (*it)[3];
    tracks.push_back({(*it)[1], (*it)[4], crc.size() == 10 ? crc.substr(1, 8) : "", std::stol((*it)[2])});
  }
  return tracks;
}

// The claims a rip's sheet, playlist and log make hold of the files in `folder`: what the
// playlist lists the sheet gives as whole (no REM INCOMPLETE), in order, and what the sheet gives
// as whole the log tells as ripped whole; every file the log tells as ripped whole is a valid WAV
// of the sectors it says, with the file CRC it says, and of the whole track (the disc's length in
// `trackSectors`). The sheet is replaced before the playlist, so a run killed between the two
// leaves a playlist that lacks the one track just finished (`killed`); else the two agree.
void ExpectClaimsHold(const fs::path& folder, const std::map<std::string, long>& trackSectors, const std::string& label,
                      bool killed) {
  const std::string sheet = FileBytes(folder / "tracks.cue");
  const std::vector<std::string> files = Matches(sheet, "FILE \"([^\"]*)\" WAVE");
  const std::vector<std::string> incomplete = Matches(sheet, "FILE \"([^\"]*)\" WAVE\n  REM INCOMPLETE");
  std::vector<std::string> whole;
  for (const std::string& file : files)
    if (std::find(incomplete.begin(), incomplete.end(), file) == incomplete.end()) whole.push_back(file);
  const std::vector<std::string> listed = Matches(FileBytes(folder / "tracks.m3u"), "\n(TRACK[0-9]+\\.wav)");
  if (killed && listed != whole) {
    // The playlist of the sheet before: the sheet's whole files but one, in the sheet's order.
    std::vector<std::string> lacking;
    for (std::size_t n = 0; n < whole.size() && lacking.empty(); ++n) {
      std::vector<std::string> withoutOne = whole;
      withoutOne.erase(withoutOne.begin() + static_cast<std::ptrdiff_t>(n));
      if (withoutOne == listed) lacking.push_back(whole[n]);
    }
    EXPECT_EQ(lacking.size(), 1u) << label << ": the playlist lists more, or other files, than the sheet gives as whole\n"
                                  << sheet << "\n" << ::testing::PrintToString(listed);
  } else {
    EXPECT_EQ(listed, whole) << label << "\n" << sheet;
  }
  const std::string log = FileBytes(folder / "tracks.log");
  const std::vector<LoggedTrack> logged = LoggedTracks(log);
  EXPECT_EQ(logged.size(), trackSectors.size()) << label << "\n" << log;
  std::vector<std::string> ripped;
  for (const LoggedTrack& track : logged) {
    if (track.status != "complete" && !track.status.starts_with("verified")) continue;
    ripped.push_back(track.file);
    const WavFile wav = ReadWavFile((folder / track.file).string());
    ASSERT_TRUE(wav.bValid) << label << ": " << track.file << ": " << wav.problem;
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08lx", crc32(0, wav.data.data(), static_cast<uInt>(wav.data.size())));
    EXPECT_EQ(track.fileCrc, crc) << label << ": " << track.file;
    EXPECT_EQ((std::uint64_t{wav.dwDataSize} * 75 + 64000) / 128000, static_cast<std::uint64_t>(track.sectors))
        << label << ": " << track.file;
    EXPECT_EQ(track.sectors, trackSectors.at(track.file)) << label << ": " << track.file;
  }
  for (const std::string& file : whole)
    EXPECT_NE(std::find(ripped.begin(), ripped.end(), file), ripped.end())
        << label << ": the sheet gives " << file << " as whole, the log does not\n" << sheet << log;
}

// SIGKILL of sondrift-disc, plain and with --test, at a moment of each try's own: the sheet, the
// playlist and the log it leaves claim only whole files, no child writes after it is gone (the
// folder stays as it was when it ended), the lock is held until its children are gone too, and
// the next run removes the temporary files and finishes the rip.
constexpr int kSigkillTries = 4;

class SigkillAtAnyMoment : public AlbumRipperE2E, public ::testing::WithParamInterface<std::tuple<bool, int>> {};

TEST_P(SigkillAtAnyMoment, LeavesClaimsThatHoldAndNoChildWritingAfter) {
  const auto [tested, attempt] = GetParam();
  const int kTracks = 8;
  test_disc::DiscPlan plan;
  for (int n = 0; n < kTracks; ++n) plan.tracks.push_back({60 + 7 * n, n % 3 == 1 ? 10 : 0});
  plan.seed = 41;
  const std::string image = (dir_ / "eight.cue").string();
  test_disc::WriteImage(plan, image);
  std::map<std::string, long> trackSectors;
  const test_disc::Layout layout = test_disc::LayoutOf(plan);
  for (int n = 0; n < kTracks; ++n) {
    const std::int32_t next = n + 1 < kTracks ? layout.trackStarts[n + 1] : layout.leadOut;
    trackSectors["TRACK0" + std::to_string(n + 1) + ".wav"] = next - layout.trackStarts[n];
  }
  std::mt19937 random(::testing::UnitTest::GetInstance()->random_seed() + static_cast<unsigned>(2 * attempt + tested));
  const int stretch = kTracks / kSigkillTries;
  const int track = 1 + attempt * stretch + std::uniform_int_distribution<int>(0, stretch - 1)(random);
  const int delayMs = std::uniform_int_distribution<int>(0, 120)(random);
  const std::vector<std::string> args = tested ? std::vector<std::string>{"--test", image} : std::vector<std::string>{image};
  const fs::path tmp = dir_ / "tmp";
  fs::create_directory(tmp);
  ProgramOptions options = Options(args, {{"SONDRIFT_DRIVE_MODEL", "speed=10"}, {"TMPDIR", tmp.string()}});
  char shown[32];
  std::snprintf(shown, sizeof shown, "[%d/%d]", track, kTracks);
  const std::string label = std::string(tested ? "--test, " : "") + "SIGKILL " + std::to_string(delayMs) + " ms after " + shown;
  const fs::path folder = dir_ / "rip";
  std::optional<std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>> atEnd;
  options.actWhenOutputHas = shown;
  options.actionDelayMs = delayMs;
  options.action = [&](RunningProgram& running) {
    kill(running.pid, SIGKILL);
    WaitFor([&] { return IsZombie(running.pid); });
    atEnd = FolderState(folder);
    // The lock is free once the run and every child that shares it are gone.
    WaitFor([&] { return LockIsFree(folder / ".sondrift-disc.lock"); });
  };
  const ProgramRun run = RunProgram(SondriftDiscPath(), options);
  // Standard error is closed now, by every process that had it: no child of the run is left.
  if (run.signal == SIGKILL) {
    ASSERT_TRUE(atEnd.has_value());
    EXPECT_EQ(FolderState(folder), *atEnd) << label << ": a file changed after the run was gone";
  } else {
    EXPECT_EQ(run.exitStatus, 0) << label << ": " << run.err;  // it finished before the signal
  }
  ExpectClaimsHold(folder, trackSectors, label, run.signal == SIGKILL);

  const ProgramRun again = RipDisc(args, {{"TMPDIR", tmp.string()}});
  ASSERT_EQ(again.exitStatus, 0) << label << ": " << again.err;
  for (const std::string& name : Listing(folder))
    EXPECT_EQ(name.find(".sondrift-"), std::string::npos) << label << ": " << name << " is left";
  EXPECT_EQ(Listing(tmp), std::vector<std::string>{}) << label << ": the killed run's record folder is left";
  ExpectListsMatchTheFiles(label + ", then again");
  ExpectClaimsHold(folder, trackSectors, label + ", then again", false);
  for (const LoggedTrack& entry : LoggedTracks(FileBytes(folder / "tracks.log")))
    EXPECT_TRUE(entry.status == "complete" || entry.status.starts_with("verified")) << label << ": " << entry.file;
}

INSTANTIATE_TEST_SUITE_P(AlbumRipperE2E, SigkillAtAnyMoment,
                         ::testing::Combine(::testing::Bool(), ::testing::Range(0, kSigkillTries)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, int>>& info) {
                           return std::string(std::get<0>(info.param) ? "Tested" : "Plain") + "InStretch" +
                                  std::to_string(std::get<1>(info.param) + 1);
                         });

TEST_F(AlbumRipperE2E, SigquitDuringATrackEndsTheRipAsSigtermDoes) {
  const std::string image = (dir_ / "three.cue").string();
  test_disc::WriteImage({{{150, 0}, {1500, 0}, {150, 0}}, "", {}, 19}, image);
  const fs::path reads = dir_ / "reads.log";
  ProgramOptions options = Options({image}, {{"SONDRIFT_DRIVE_MODEL", "speed=2,log=" + reads.string()}});
  options.actWhenOutputHas = "[2/3] track 02";
  options.action = [&](RunningProgram& running) {
    WaitFor([&] { return FileBytes(reads).find(" 2\n") != std::string::npos; });
    kill(running.pid, SIGQUIT);
  };
  const ProgramRun run = RunProgram(SondriftDiscPath(), options);
  EXPECT_EQ(run.signal, SIGQUIT) << run.err;
  EXPECT_EQ(run.out.find("[3/3]"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(dir_ / "rip" / "TRACK03.wav"));
  EXPECT_NE(run.err.find("ended by SIGQUIT at sector "), std::string::npos) << run.err;
  ExpectListsMatchTheFiles("SIGQUIT");
  EXPECT_NE(FileBytes(dir_ / "rip" / "tracks.cue").find("FILE \"TRACK02.wav\" WAVE\n  REM INCOMPLETE"),
            std::string::npos);
  for (const std::string& name : Listing(dir_ / "rip")) EXPECT_FALSE(name.starts_with("core")) << name;
}

TEST_F(AlbumRipperE2E, ATmpdirThatTakesNoFolderIsRefusedBeforeAnythingIsWritten) {
  const std::string image = (dir_ / "one.cue").string();
  test_disc::WriteImage({{{100, 0}}, "", {}, 9}, image);
  std::ofstream(dir_ / "a-file") << "not a folder";
  for (const std::string& tmpdir : {(dir_ / "missing").string(), (dir_ / "a-file").string()}) {
    const ProgramRun run = RipDisc({image}, {{"TMPDIR", tmpdir}});
    EXPECT_EQ(run.exitStatus, 2) << tmpdir << ": " << run.err;
    EXPECT_EQ(run.err.rfind("sondrift-disc: TMPDIR: cannot make a folder for the run record: " + tmpdir +
                                "/sondrift-disc-",
                            0),
              0u)
        << run.err;
    EXPECT_NE(run.err.find("-XXXXXX: "), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.ends_with("; nothing was written\n")) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Listing(dir_ / "rip").empty()) << tmpdir;
  }
}

TEST_F(AlbumRipperE2E, AnOwnLogPastAMebibyteIsKnownAsOwnAsResumeReadsIt) {
  const std::string image = (dir_ / "two.cue").string();
  test_disc::WriteImage({{{100, 0}, {100, 0}}, "", {}, 10}, image);
  ASSERT_EQ(RipDisc({image}).exitStatus, 0);
  {
    std::ofstream log(dir_ / "rip" / "tracks.log", std::ios::app);
    for (int i = 0; i < 30000; ++i) log << "# a comment of a reader's, kept beside the log's own lines\n";
  }
  ASSERT_GT(fs::file_size(dir_ / "rip" / "tracks.log"), 1u << 20);
  const ProgramRun again = RipDisc({image});
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_NE(again.out.find("track 01 (TRACK01.wav) kept"), std::string::npos) << again.out << again.err;
}

TEST_F(AlbumRipperE2E, UnderTestEachTrackTellsOneSummaryThatOfItsCopy) {
  const std::string image = (dir_ / "two.cue").string();
  test_disc::WriteImage({{{100, 0}, {100, 0}}, "", {}, 12}, image);
  const ProgramRun run = RipDisc({"--test", image});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  for (const char* file : {"TRACK01.wav", "TRACK02.wav"})
    EXPECT_EQ(Matches(run.err, (std::string("(sondrift: ") + file + ": )").c_str()).size(), 1u) << run.err;
}

TEST_F(AlbumRipperE2E, AChildKilledBySigkillFailsItsTrackAloneNamingTheSignal) {
  const std::string image = (dir_ / "three.cue").string();
  test_disc::WriteImage({{{150, 0}, {300, 0}, {150, 0}}, "", {}, 7}, image);
  ProgramOptions options = Options({image}, {{"SONDRIFT_DRIVE_MODEL", "speed=2"}});
  options.actWhenOutputHas = "[2/3] track 02";
  options.action = [](RunningProgram& running) {
    std::vector<pid_t> children;
    // The heading may come before the child exists, so the list is filled again and again until it
    // holds something. The last list taken is the one killed.
    WaitFor([&] { return !(children = ChildrenOf(running.pid)).empty(); });
    for (pid_t child : children) kill(child, SIGKILL);
  };
  const ProgramRun run = RunProgram(SondriftDiscPath(), options);
  // The ripper goes on to track 3 but remembers the failure in its exit status. RipTrack words the
  // message from the signal's number and strsignal, and treats a signal other than SIGINT as a
  // fault of that track, unless the run's record says the track was finished.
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
  // This line has no numbers to parse, so the loop below would fail on it. The rip must therefore
  // start the log anew, though each of its runs has to add to what the ones before it wrote.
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
    // Each line holds the first sector, a count, a displacement, a status word and the track.
    // Track numbers may repeat but not fall, as the runs follow one another in disc order.
    ASSERT_TRUE(fields >> first >> count >> displacement >> status >> track) << line;
    EXPECT_GE(track, lastTrack) << line;
    // A run reads its track, and a little before and after it to join the chunks.
    EXPECT_GE(first, (track - 1) * 100L - 30) << line;
    // For track 2, which is sectors 100 to 199, a read may start anywhere from 70 to 230.
    EXPECT_LE(first, track * 100L + 30) << line;
    lastTrack = track;
    ++linesOfTrack[track];
  }
  // The size is checked before the loop below, because operator[] would add a missing track with a
  // count of 0. Together the two checks allow no fourth track number and demand lines for each of
  // the three.
  EXPECT_EQ(linesOfTrack.size(), 3u);
  for (int track = 1; track <= 3; ++track) EXPECT_GT(linesOfTrack[track], 0) << track;
}

}  // namespace
}  // namespace sondrift_tests
