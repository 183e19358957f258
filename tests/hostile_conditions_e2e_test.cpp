// Whole runs of the built program under hostile conditions: a disc image that shrinks while it is
// read, files and folders that cannot be written, a terminal that hangs up, signals in mid-run.
// Whatever happens, the program says what went wrong and the WAV file is either absent or valid
// (its header counts exactly the data it holds); never a file whose header lies.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/image_suite.h"
#include "tests/support/reference_audio.h"
#include "tests/support/run_program.h"
#include "tests/support/text_lines.h"
#include "tests/support/wav_file.h"
#include "tests/test_disc.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kSector = test_disc::kSectorBytes;
constexpr int kWholeRangeChunks = 27;  // "0 6000" in chunks of 221 sectors

const test_disc::DiscPlan& Plan() {
  static const test_disc::DiscPlan plan{{{3000, 0}, {2000, 0}, {1500, 0}}, "", {}, 11};
  return plan;
}

// What an exact drive's run writes from sector lStart in `chunks` chunks of 221 sectors.
std::vector<std::uint8_t> ExpectedData(std::int64_t chunks, std::int32_t lStart = 0) {
  return ExactDriveRangeAudio([](std::int32_t first, std::uint32_t count,
                                 std::span<std::uint8_t> out) { test_disc::FillSectors(Plan(), first, count, out); },
                              lStart, static_cast<std::uint32_t>(chunks * 221), 222);
}

// Whether a summary line of `file` ending in `ending` ends standard error.
bool EndsWithSummary(const std::string& err, const std::string& file, const std::string& ending) {
  const std::size_t at = err.rfind("sondrift: " + file + ": ");
  return at != std::string::npos && err.find(ending, at) != std::string::npos && err.ends_with("\n") &&
         err.find('\n', at) == err.size() - 1;
}

std::size_t ChunkBytes() {
  static const std::size_t bytes = ExpectedData(1).size();
  return bytes;
}

std::string Results() {
  return "reading... \nMemory allocated for 222 sectors.\n       nOffMin : 0\n       nOffMax : 0\n"
         "       nRepMin : 0\n       nRepMax : 0\n";
}

void Sleep(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

// Files that cannot be written are tried with the program run as an ordinary user.
class HostileConditionsE2E : public OrdinaryUserImageSuite<Plan> {
 protected:
  // A run from sector 0 to past the end of the disc on a 4x drive (a chunk takes about 0.7
  // seconds), with `action` some time after "reading..." appears.
  ProgramOptions SlowRun(std::function<void(RunningProgram&)> action, int delayMs = 1000) {
    ProgramOptions options = OnImage("song 0 6000");
    options.env["SONDRIFT_DRIVE_MODEL"] = "speed=4";
    options.actWhenOutputHas = "reading...";
    options.actionDelayMs = delayMs;
    options.action = std::move(action);
    return options;
  }

  // The file holds k whole chunks of the disc's audio from lStart (for a run from 0, fewer than
  // the whole range) under a header that counts them exactly; returns k.
  std::size_t ExpectWholeChunks(const std::string& name, const std::string& what, std::int32_t lStart = 0) const {
    const WavFile wav = Wav(name);
    EXPECT_TRUE(wav.bValid) << what << ": " << wav.problem;
    EXPECT_EQ(wav.data.size() % ChunkBytes(), 0u) << what;
    const std::size_t chunks = wav.data.size() / ChunkBytes();
    if (lStart == 0) {
      EXPECT_LT(chunks, static_cast<std::size_t>(kWholeRangeChunks)) << what;
    }
    EXPECT_TRUE(wav.data == ExpectedData(static_cast<std::int64_t>(chunks), lStart)) << what;
    return chunks;
  }
};

// The data file is cut (to nothing, or inside the range) while the run reads it: the reads past
// the new end fail as a device error, and the file keeps the whole chunks read before, with no
// silence standing in for audio that is gone.
class DiscImageShrinks : public HostileConditionsE2E, public ::testing::WithParamInterface<std::uintmax_t> {};

TEST_P(DiscImageShrinks, WhileBeingRead) {
  const std::uintmax_t keepSectors = GetParam();
  const std::string what = "cut to " + std::to_string(keepSectors) + " sectors";
  const fs::path cue = work_ / "shrinking.cue";
  test_disc::WriteImage(Plan(), cue.string());
  ProgramOptions options = SlowRun([&](RunningProgram&) {
    fs::resize_file(work_ / "shrinking.bin", keepSectors * kSector);
  });
  options.env["SONDRIFT_DRIVE"] = cue.string();
  // What is cut off never reads again: one attempt a sector, as without retries.
  options.env["SONDRIFT_SECTOR_ATTEMPTS"] = "1";
  const ProgramRun run = RunProgram(SondriftPath(), options);
  EXPECT_EQ(run.exitStatus, 1) << what << ": " << run.err;
  EXPECT_EQ(FirstLine(run.err), "Device error: Read fault.\n") << what;
  EXPECT_TRUE(EndsWithSummary(run.err, "song.wav", ": Read fault.")) << run.err;
  EXPECT_NE(run.out.find(Results()), std::string::npos) << what;
  const std::size_t chunks = ExpectWholeChunks("song.wav", what);
  // The last chunk that came whole ends at or before the cut (a chunk reads one sector more).
  if (keepSectors > 0) {
    EXPECT_LE(chunks * 221 + 1, keepSectors) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(HostileConditionsE2E, DiscImageShrinks, ::testing::Values(0u, 1000u),
                         [](const ::testing::TestParamInfo<std::uintmax_t>& info) {
                           return "to" + std::to_string(info.param) + "Sectors";
                         });

TEST_F(HostileConditionsE2E, FilesThatCannotBeCreated) {
  fs::create_directory(work_ / "locked");
  fs::permissions(work_ / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(work_ / "dir.wav");
  ASSERT_EQ(mkfifo((work_ / "fifo.wav").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", work_ / "dev.wav");
  { std::ofstream(work_ / "kept.wav") << "not to be replaced"; }
  fs::permissions(work_ / "kept.wav", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  struct Case {
    const char* name;
    const char* reason;  // empty: any reason the host gives
    bool needsPermissions;
  } cases[] = {
      {"no/x", "No such file or directory", false},  // a folder that does not exist
      {"/sys/a", "", false},                         // where not even root creates files
      {"locked/a", "Permission denied", true},       // a folder not open for writing
      {"kept", "Permission denied", true},           // a read-only file of that name
      {"dir", "Is a directory", false},              // a folder of that name
      {"fifo", "It is a FIFO, not a regular file", false},   // opening it would wait for a reader
      {"dev", "It is a device, not a regular file", false},  // a link to /dev/null
  };
  for (const Case& c : cases) {
    if (c.needsPermissions && !permissionsHold_) {
      std::cerr << "skipped " << c.name << ": the program cannot run as an ordinary user here\n";
      continue;
    }
    ProgramOptions options = OnImage(std::string(c.name) + " 0 1000");
    options.dropRoot = c.needsPermissions;
    const ProgramRun run = RunProgram(SondriftPath(), options);
    const std::string file = std::string(c.name) + ".wav";
    EXPECT_EQ(run.exitStatus, 1) << c.name;
    const std::string message = "File error: Cannot create " + file + ". ";
    EXPECT_EQ(run.err.substr(0, message.size()), message) << c.name;
    if (*c.reason) {
      EXPECT_EQ(FirstLine(run.err), message + c.reason + "\n") << c.name;
    }
    EXPECT_TRUE(EndsWithSummary(run.err, file, "nothing extracted; cannot create the file")) << run.err;
    EXPECT_NE(run.out.find(Results()), std::string::npos) << c.name;
  }
  EXPECT_FALSE(fs::exists(work_ / "locked/a.wav"));
  EXPECT_FALSE(fs::exists("/sys/a.wav"));
  EXPECT_TRUE(fs::is_directory(work_ / "dir.wav"));
  std::ifstream kept(work_ / "kept.wav");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not to be replaced");
}

// A hang-up (the terminal goes away, or SIGHUP alone) or SIGTERM while the progress dialog is up
// cancels the run as Ctrl-C does; the file is finished, the result and statistics lines are
// written, and then the program ends by that signal.
struct Ending {
  const char* name;  // the instance's
  const char* what;
  bool terminal;
  int signal;  // 0: the terminal hangs up
};

void PrintTo(const Ending& c, std::ostream* os) { *os << c.what; }

class HangUpOrTerminationInMidRun : public HostileConditionsE2E, public ::testing::WithParamInterface<Ending> {};

TEST_P(HangUpOrTerminationInMidRun, FinishesTheFile) {
  const Ending& c = GetParam();
  const struct rlimit noCore {0, 0};  // SIGQUIT would leave a core file
  setrlimit(RLIMIT_CORE, &noCore);
  ProgramOptions options = SlowRun([&](RunningProgram& p) {
    if (c.signal == 0) {
      p.HangUp();
    } else {
      kill(p.pid, c.signal);
    }
  });
  if (c.terminal) {
    options.withTerminal = true;
    options.env["SONDRIFT_TERMINAL"] = "";  // the tests' default is none
  }
  const ProgramRun run = RunProgram(SondriftPath(), options);
  EXPECT_EQ(run.signal, c.signal == 0 ? SIGHUP : c.signal) << c.what << ": exit " << run.exitStatus;
  EXPECT_TRUE(run.out.ends_with(Results())) << c.what << ": " << run.out;
  if (c.terminal) {
    EXPECT_NE(run.terminal.find("reading and converting from CD-DA"), std::string::npos) << c.what;
  }
  if (c.terminal && c.signal != 0) {
    // The terminal is restored: the cursor is shown again after it was last hidden.
    const std::size_t shown = run.terminal.rfind("\x1b[?25h"), hidden = run.terminal.rfind("\x1b[?25l");
    EXPECT_TRUE(shown != std::string::npos && hidden != std::string::npos && shown > hidden) << c.what;
  }
  const std::string ending = std::string("ended by ") + (c.signal == 0 || c.signal == SIGHUP ? "SIGHUP"
                                                         : c.signal == SIGTERM              ? "SIGTERM"
                                                                                            : "SIGQUIT");
  EXPECT_TRUE(EndsWithSummary(run.err, "song.wav", ending + " at sector ")) << c.what << ": " << run.err;
  ExpectWholeChunks("song.wav", c.what);
}

INSTANTIATE_TEST_SUITE_P(HostileConditionsE2E, HangUpOrTerminationInMidRun,
                         ::testing::Values(Ending{"TheTerminalHangsUp", "the terminal hangs up", true, 0},
                                           Ending{"Sighup", "SIGHUP", false, SIGHUP},
                                           Ending{"Sigterm", "SIGTERM", false, SIGTERM},
                                           Ending{"SigtermOnATerminal", "SIGTERM on a terminal", true, SIGTERM},
                                           Ending{"SigquitOnATerminal", "SIGQUIT (Ctrl-\\) on a terminal", true,
                                                  SIGQUIT}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return info.param.name; });

TEST_F(HostileConditionsE2E, RunUnderNohupOutlivesItsTerminal) {
  // With SIGHUP ignored the run goes on when its terminal hangs up: drawing fails quietly, and
  // the run reads on to the disc's end.
  ProgramOptions options = OnImage("song 5000 4000000000");
  options.args = {SondriftPath()};
  options.env["SONDRIFT_DRIVE_MODEL"] = "speed=8";
  options.env["SONDRIFT_TERMINAL"] = "";
  options.withTerminal = true;
  options.actWhenOutputHas = "reading...";
  options.actionDelayMs = 700;
  options.action = [](RunningProgram& p) { p.HangUp(); };
  const ProgramRun run = RunProgram("/usr/bin/nohup", options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(EndsWithSummary(run.err, "song.wav", "1500 sectors (00:20.00) of audio")) << run.err;
  EXPECT_EQ(FirstLine(run.err), run.err);
  EXPECT_TRUE(run.out.ends_with(Results()));
  EXPECT_NE(run.terminal.find("reading and converting from CD-DA"), std::string::npos);
  // Every sector to the disc's end.
  EXPECT_TRUE(Wav("song.wav").data ==
              ExactDriveRangeAudio([](std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) {
                test_disc::FillSectors(Plan(), first, count, out);
              }, 5000, 1500, 222));
}

TEST_F(HostileConditionsE2E, CtrlCTwice) {
  // The second Ctrl-C comes while the dialog is still up (another Cancel: harmless) or after it
  // closed (the program ends as usual, its file already finished).
  const ProgramRun run = RunProgram(SondriftPath(), SlowRun([](RunningProgram& p) {
                                      kill(p.pid, SIGINT);
                                      Sleep(300);
                                      kill(p.pid, SIGINT);
                                    }));
  if (run.signal == 0) {
    EXPECT_EQ(run.exitStatus, 3) << run.err;
    EXPECT_NE(run.out.find(Results()), std::string::npos);
  } else {
    EXPECT_EQ(run.signal, SIGINT);
  }
  EXPECT_TRUE(EndsWithSummary(run.err, "song.wav", "cancelled at sector ")) << run.err;
  EXPECT_GE(ExpectWholeChunks("song.wav", "Ctrl-C twice"), 1u);
}

TEST_F(HostileConditionsE2E, SignalsAtAPromptEndTheProgram) {
  // Outside a run Ctrl-C, SIGTERM and SIGHUP end the program as usual; nothing is created.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    ProgramOptions options = OnImage("song\n");
    options.keepInputOpen = true;  // the program waits at the next prompt
    options.actWhenOutputHas = "Start sector : ";
    options.action = [sig](RunningProgram& p) { kill(p.pid, sig); };
    const ProgramRun run = RunProgram(SondriftPath(), options);
    EXPECT_EQ(run.signal, sig);
    EXPECT_TRUE(fs::is_empty(work_)) << sig;
  }
}

TEST_F(HostileConditionsE2E, AKilledRunLeavesTheOldFileAndAnHonestTemporaryOne) {
  // SIGKILL cannot be caught: the file of that name stays as it was, and the temporary file
  // beside it keeps its provisional header, which counts no data. A reader sees a valid but empty
  // WAV; the audio after the header is there to be recovered.
  { std::ofstream(work_ / "song.wav") << "an earlier rip"; }
  const ProgramRun run = RunProgram(SondriftPath(), SlowRun([](RunningProgram& p) { kill(p.pid, SIGKILL); }));
  EXPECT_EQ(run.signal, SIGKILL);
  std::ifstream old(work_ / "song.wav");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "an earlier rip");
  std::vector<fs::path> temporary;
  for (const auto& entry : fs::directory_iterator(work_))
    if (entry.path().filename().string().starts_with("song.wav.sondrift-")) temporary.push_back(entry.path());
  ASSERT_EQ(temporary.size(), 1u);
  const WavFile wav = ReadWavFile(temporary[0].string());
  EXPECT_EQ(wav.dwRiffSize, 36u) << wav.problem;
  EXPECT_EQ(wav.dwDataSize, 0u);
  EXPECT_GE(wav.qwFileSize, 44u);
  EXPECT_EQ(wav.wChannels, 2);
  EXPECT_EQ(wav.dwSampleRate, 32000u);
}

}  // namespace
}  // namespace sondrift_tests
