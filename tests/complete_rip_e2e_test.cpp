// Complete and honest rips, end to end: every sector of a range reaches the file whatever its
// length, an existing file is never lost to a failed run, standard error says what happened and
// the exit status tells a script how the run ended.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/image_suite.h"
#include "tests/support/read_checksums_reference.h"
#include "tests/support/reference_audio.h"
#include "tests/support/run_program.h"
#include "tests/support/text_lines.h"
#include "tests/support/wav_file.h"
#include "tests/test_disc.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

// Tracks around the chunk sizes of a 222-sector buffer: shorter than a chunk, exactly one, one
// more than a buffer, and longer ones.
const test_disc::DiscPlan& Plan() {
  // Built on first use and shared after that. The lengths add up to 4366 sectors, and the tests
  // below name fixed places on this disc (track 2 as 200 to 420, track 6 from 1366, starts such as
  // 4000 and 4300), so a changed length means changing those numbers too.
  static const test_disc::DiscPlan plan{{{200, 0}, {221, 0}, {222, 0}, {223, 0}, {500, 0}, {3000, 0}}, "", {}, 21};
  return plan;
}

// Works out the wanted bytes from the plan itself, through a callback that fills whole sectors, so
// no earlier rip serves as the reference. n is the buffer size in sectors and has to match what
// the run under test had: 222 unless the test limits its memory.
std::vector<std::uint8_t> ExpectedAudio(std::int32_t lStart, std::uint32_t sectors, int n = 222) {
  return ExactDriveRangeAudio([](std::int32_t first, std::uint32_t count,
                                 std::span<std::uint8_t> out) { test_disc::FillSectors(Plan(), first, count, out); },
                              lStart, sectors, n);
}


// The plan is passed as a function, not a value. Tests count the entries in work_ at their end, so
// the folder has to start out empty.
class CompleteRipE2E : public ImageSuite<Plan> {};

TEST_F(CompleteRipE2E, EveryTrackGivesExactlyItsSectors) {
  const test_disc::Layout layout = test_disc::LayoutOf(Plan());
  // Track numbers count from 1, as in the answer, while the plan and the layout count from 0,
  // hence t - 1. The answer "t3 t3" names the file first and the track second.
  for (std::size_t t = 1; t <= Plan().tracks.size(); ++t) {
    const std::string name = "t" + std::to_string(t);
    const ProgramRun run = Sondrift(name + " t" + std::to_string(t));
    const auto sectors = static_cast<std::uint32_t>(Plan().tracks[t - 1].sectors);
    const WavFile wav = Wav(name + ".wav");
    ASSERT_TRUE(wav.bValid) << name << ": " << wav.problem;
    EXPECT_EQ(wav.data, ExpectedAudio(layout.trackStarts[t - 1], sectors)) << name;
    EXPECT_EQ(run.exitStatus, 0) << name << ": " << run.err;
    // Time is seconds and leftover sectors at 75 to the second: 223 sectors give 00:02.73 and 3000
    // give 00:40.00. Seconds need a leading zero below 750 sectors, and the fixed "00:" holds
    // while tracks stay under a minute, 4500 sectors. The CRC-32 covers the audio in the file, but
    // the track checksums are worked out from the disc's own sectors.
    EXPECT_EQ(Lines(run.err).back(), "sondrift: " + name + ".wav: " + std::to_string(sectors) + " sectors (00:" +
                                         (sectors >= 750 ? "" : "0") + std::to_string(sectors / 75) + "." +
                                         (sectors % 75 < 10 ? "0" : "") + std::to_string(sectors % 75) +
                                         ") of audio, CRC-32 " + Crc32Text(wav.data) +
                                         TrackChecksumsText(test_disc::SectorBytes(Plan(), layout.trackStarts[t - 1], sectors),
                                                            static_cast<int>(t), static_cast<int>(Plan().tracks.size())) +
                                         "; complete")
        << run.err;
  }
}

TEST_F(CompleteRipE2E, RangesAroundTheChunkSizeAndPastTheDisc) {
  const std::int32_t leadOut = test_disc::LayoutOf(Plan()).leadOut;  // 4366
  const std::int32_t lastTrack = leadOut - 3000;
  // Counts that run past the disc are cut at the lead-out: from 4000 there are 366 sectors left,
  // from 4300 there are 66. The count 4000000000 doesn't fit a signed 32-bit number, and -1 and
  // 0xFFFFFFFF are the same 32 bits, so these cases catch signed arithmetic on the count.
  struct Case { const char* name; std::string answers; std::int32_t start; std::uint32_t sectors; } cases[] = {
      {"n - 1 sectors", "a 100 221", 100, 221},
      {"2 (n - 1) sectors", "a 100 442", 100, 442},
      {"the last track to the lead-out", "a t6", lastTrack, 3000},
      {"a count far past the disc", "a " + std::to_string(lastTrack) + " 4000000000", lastTrack, 3000},
      {"a count of -1", "a 4000 -1", 4000, static_cast<std::uint32_t>(leadOut - 4000)},
      {"a count of 0xFFFFFFFF", "a 4300 0xFFFFFFFF", 4300, static_cast<std::uint32_t>(leadOut - 4300)},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Sondrift(c.answers);
    EXPECT_EQ(run.exitStatus, 0) << c.name << ": " << run.err;
    EXPECT_EQ(Lines(run.err).size(), 1u) << c.name << ": " << run.err;  // no device error box
    EXPECT_EQ(Wav("a.wav").data, ExpectedAudio(c.start, c.sectors)) << c.name;
  }
  // The last sector is 4365, so a start at the lead-out has nothing to cut down to and must end as
  // an error instead of an empty rip.
  const ProgramRun past = Sondrift("a " + std::to_string(leadOut) + " 10");
  EXPECT_EQ(past.exitStatus, 1);
  EXPECT_EQ(Lines(past.err).front(), "Device error: Sector not found.");
}

TEST_F(CompleteRipE2E, FourSectorsOfMemoryWorkOnlyWithRoomForTheRequests) {
  // Four sectors of 2352 bytes are 9408 bytes, which is refused; the second run gets 48 bytes
  // more, 9456, and works with four sectors.
  const ProgramRun exact = Sondrift("a 0 100", {{"SONDRIFT_DOS_MEMORY", std::to_string(4 * 2352)}});
  EXPECT_EQ(exact.exitStatus, 1);
  EXPECT_EQ(Lines(exact.err).front(), "Memory Fault: Not enough real memory. Close some applications and try again.");
  EXPECT_FALSE(fs::exists(work_ / "a.wav"));

  const ProgramRun room = Sondrift("a 0 100", {{"SONDRIFT_DOS_MEMORY", std::to_string(4 * 2352 + 48)}});
  EXPECT_EQ(room.exitStatus, 0) << room.err;
  EXPECT_NE(room.out.find("Memory allocated for 4 sectors."), std::string::npos);
  // The expected audio is worked out for a buffer of 4 as well, since the default of 222 would
  // describe a different run.
  EXPECT_EQ(Wav("a.wav").data, ExpectedAudio(0, 100, 4));
}

TEST_F(CompleteRipE2E, AGoodFileSurvivesARunThatReadsNoAudio) {
  ASSERT_EQ(Sondrift("song t2").exitStatus, 0);
  const std::string good = FileBytes(work_ / "song.wav");
  // A WAV header usually takes 44 bytes, so this makes sure there is audio to lose before the
  // failing runs start.
  ASSERT_GT(good.size(), 44u);
  // The error range 0-10000 covers the whole disc of 4366 sectors, so the read at sector 200 fails
  // at once.
  const struct { const char* what; std::map<std::string, std::string> env; } failures[] = {
      {"no CD-ROM extensions", {{"SONDRIFT_DRIVE", "none"}}},
      {"a first read that fails", {{"SONDRIFT_DRIVE_MODEL", "error=0-10000"}}},
  };
  for (const auto& f : failures) {
    // Sectors 200 to 420 are track 2 again, so a second good rip would give the same bytes; the
    // exit status and the message are what show that the run failed.
    const ProgramRun run = Sondrift("song 200 221", f.env);
    EXPECT_EQ(run.exitStatus, 1) << f.what;
    EXPECT_EQ(FileBytes(work_ / "song.wav"), good) << f.what;
    EXPECT_NE(Lines(run.err).back().find("song.wav: no audio read, the file is left as it was; stopped at sector 200"),
              std::string::npos)
        << run.err;
  }
  // An empty range leaves it too; nothing else is left in the folder.
  EXPECT_EQ(Sondrift("song 0 0").exitStatus, 1);
  EXPECT_EQ(FileBytes(work_ / "song.wav"), good);
  // Counts the entries directly in the folder: a leftover temporary file would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(work_), fs::directory_iterator()), 1);
}

TEST_F(CompleteRipE2E, TwoRunsOfOneNameEachLeaveAWholeFile) {
  // Slow drives, so that the runs overlap; the last to finish wins with a file of its own.
  std::vector<ProgramRun> runs(2);
  const char* answers[] = {"same t5", "same t6"};
  std::vector<std::thread> threads;
  // The vector has its full size beforehand, so the threads write to separate elements and nothing
  // moves. i is captured by value because the loop goes on changing it.
  for (int i = 0; i < 2; ++i)
    threads.emplace_back([&, i] { runs[i] = Sondrift(answers[i], {{"SONDRIFT_DRIVE_MODEL", "speed=40"}}); });
  // Both threads must be joined before runs is read, and before the locals they hold by reference
  // go away.
  for (std::thread& t : threads) t.join();
  for (const ProgramRun& run : runs) EXPECT_EQ(run.exitStatus, 0) << run.err;
  const WavFile wav = Wav("same.wav");
  ASSERT_TRUE(wav.bValid) << wav.problem;
  const test_disc::Layout layout = test_disc::LayoutOf(Plan());
  // Either track is accepted, as the order of finishing isn't fixed; a mixture of the two matches
  // neither.
  EXPECT_TRUE(wav.data == ExpectedAudio(layout.trackStarts[4], 500) ||
              wav.data == ExpectedAudio(layout.trackStarts[5], 3000));
  EXPECT_EQ(std::distance(fs::directory_iterator(work_), fs::directory_iterator()), 1);
}

TEST_F(CompleteRipE2E, TheExitStatusSaysHowTheRunEnded) {
  // A folder that already has the output's name keeps the program from creating the file.
  fs::create_directory(work_ / "folder.wav");
  struct Case {
    const char* ending;
    std::string answers;
    std::map<std::string, std::string> env;
    int status;
    // Cases that leave this out keep -1, under which the complete rip still succeeds. The full
    // disk case sets 100000 bytes, far less than the 7056000 bytes of audio in track 6, so writing
    // fails partway.
    long fileSizeLimit = -1;
  } cases[] = {
      {"complete", "a t1", {}, 0},
      {"a device error", "a t6", {{"SONDRIFT_DRIVE_MODEL", "error=2000"}}, 1},
      {"lost synchronisation", "a t6", {{"SONDRIFT_DRIVE_MODEL", "jitter=40000,seed=5"}}, 1},
      {"too little memory", "a t1", {{"SONDRIFT_DOS_MEMORY", "5000"}}, 1},
      {"a file that cannot be created", "folder t1", {}, 1},
      {"a full disk", "a t6", {}, 1, 100000},
      {"an empty range", "a 10 0", {}, 1},
      {"input that ended", "a", {}, 1},
      {"a setting that cannot be honoured", "a t1", {{"SONDRIFT_DRIVE_MODEL", "speed=fast"}}, 2},
  };
  for (const Case& c : cases) {
    ProgramOptions options = OnImage(c.answers, c.env);
    options.fileSizeLimit = c.fileSizeLimit;
    const ProgramRun run = RunProgram(SondriftPath(), options);
    EXPECT_EQ(run.exitStatus, c.status) << c.ending << ": " << run.err;
  }
  // Cancelled (Ctrl-C during the dialog), and ended by SIGTERM.
  ProgramOptions cancel = OnImage("a t6", {{"SONDRIFT_DRIVE_MODEL", "speed=8"}});
  // The signal has to arrive while track 6 is still being read, so the drive is slowed and the
  // delay counts from the moment this text appears.
  cancel.interruptWhenOutputHas = "reading...";
  cancel.interruptDelayMs = 300;
  const ProgramRun cancelled = RunProgram(SondriftPath(), cancel);
  EXPECT_EQ(cancelled.exitStatus, 3) << cancelled.err;
  ProgramOptions term = OnImage("a t6", {{"SONDRIFT_DRIVE_MODEL", "speed=8"}});
  term.actWhenOutputHas = "reading...";
  term.actionDelayMs = 300;
  term.action = [](RunningProgram& p) { kill(p.pid, SIGTERM); };
  const ProgramRun terminated = RunProgram(SondriftPath(), term);
  // Checks the signal and not an exit status: the process must really die of SIGTERM, yet still
  // have written its message and its statistics first.
  EXPECT_EQ(terminated.signal, SIGTERM);
  EXPECT_NE(terminated.err.find("ended by SIGTERM at sector"), std::string::npos) << terminated.err;
  EXPECT_NE(terminated.out.find("       nRepMax : "), std::string::npos) << terminated.out;
  EXPECT_TRUE(Wav("a.wav").bValid);
}

TEST_F(CompleteRipE2E, NotesSayHowAnAnswerWasTaken) {
  fs::create_directories(work_ / "music");
  // The cut counts the whole answer, folders included: the first eight characters of
  // "music/rock/x" are "music/ro". "song.wav" is exactly eight long, so it stays whole and gains a
  // second ending. 258 - 256 gives track 2.
  struct Case { std::string answers; std::string note; } cases[] = {
      {"abcdefghij t1", "sondrift: names are cut to eight characters: \"abcdefghij\" writes abcdefgh.wav"},
      {"music/rock/x t1", "sondrift: names are cut to eight characters, and this cut reached into a folder: "
                          "\"music/rock/x\" writes music/ro.wav, in the folder music/"},
      {"song.wav t1", "sondrift: .wav is always added: \"song.wav\" writes song.wav.wav"},
      {"a track2", "sondrift: \"track2\" has no number after its t: taking track 1, the first"},
      {"a t9", "sondrift: the disc has no track 9: taking track 6, the last"},
      {"a t258", "sondrift: track numbers wrap at 256: \"t258\" is track 2"},
      {"a 100 0", "sondrift: the range is empty: nothing will be read"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Sondrift(c.answers);
    EXPECT_EQ(Lines(run.err).front(), c.note) << c.answers;
    EXPECT_EQ(Lines(run.err).size(), 2u) << run.err;  // the note, then the summary
    // Notes belong on standard error, so that standard output stays free of them.
    EXPECT_EQ(run.out.find("sondrift:"), std::string::npos);
  }
  EXPECT_TRUE(fs::exists(work_ / "music/ro.wav"));

  // A range that starts in a data track, where the disc says so.
  const fs::path mixed = fs::path(SONDRIFT_TESTDATA) / "paranoia/mixed-mode-cd.cue";
  // Skipping returns from the test at once, so this part has to stay last; the checks above have
  // already run by then.
  if (!fs::exists(mixed)) GTEST_SKIP() << "no " << mixed;
  const ProgramRun run = Sondrift("d 10 20", {{"SONDRIFT_DRIVE", mixed.string()}});
  EXPECT_EQ(Lines(run.err).front(), "sondrift: sector 10 lies in track 1, a data track: it will be ripped as noise");
}

}  // namespace
}  // namespace sondrift_tests
