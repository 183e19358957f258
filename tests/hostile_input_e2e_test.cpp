// Whole runs of the built program on hostile input: damaged NRG images, sheets whose layouts are
// impossible, settings that cannot be honoured, odd files where files are expected, standard
// descriptors closed or standard input endless, writes that a signal or a limit would end. Bad
// input stops the program with one line on standard error (exit 2 for a setting, before the
// report); a run that goes ahead leaves a valid WAV file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/image_folder.h"
#include "tests/support/reference_audio.h"
#include "tests/support/run_program.h"
#include "tests/support/wav_file.h"
#include "tests/test_disc.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

const test_disc::DiscPlan& Plan() {
  static const test_disc::DiscPlan plan{{{1500, 0}, {1000, 0}, {500, 0}}, "", {}, 13};
  return plan;
}

// Each test in a folder of its own holding the image, disc.cue and disc.bin.
class HostileInputE2E : public ::testing::Test {
 protected:
  ProgramOptions Options(const std::string& answers, const fs::path& drive) const {
    ProgramOptions options;
    options.env["SONDRIFT_DRIVE"] = drive.string();
    options.input = answers;
    options.workingDirectory = dir_.path().string();
    return options;
  }

  // The program run by /bin/sh with `script`, in which "$0" is the program.
  static ProgramRun Shell(const std::string& script, ProgramOptions options) {
    options.args = {"-c", script, SondriftPath()};
    return RunProgram("/bin/sh", options);
  }

  // Refused before the report: one line on standard error with the cause, exit status 2.
  static void ExpectRefused(const ProgramRun& run, const std::string& cause, const std::string& what) {
    EXPECT_EQ(run.signal, 0) << what;
    EXPECT_EQ(run.exitStatus, 2) << what << ": " << run.err;
    EXPECT_EQ(run.out, "") << what;
    EXPECT_NE(run.err.find(cause), std::string::npos) << what << ": " << run.err;
    EXPECT_TRUE(run.err.starts_with("sondrift: ") && run.err.find('\n') == run.err.size() - 1)
        << what << ": one line: " << run.err;
  }

  // A valid WAV file whose data is the start of what an exact drive's run from sector 0 writes.
  void ExpectValidWav(const std::string& name, const std::string& what) const {
    const WavFile wav = ReadWavFile((dir_ / name).string());
    EXPECT_TRUE(wav.bValid) << what << ": " << wav.problem;
    EXPECT_EQ(wav.dwDataSize, wav.data.size()) << what;
    auto fill = [](std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) {
      test_disc::FillSectors(Plan(), first, count, out);
    };
    static const std::size_t chunkBytes = ExactDriveRangeAudio(fill, 0, 221, 222).size();
    const std::vector<std::uint8_t> want =
        ExactDriveRangeAudio(fill, 0, static_cast<std::uint32_t>((wav.data.size() / chunkBytes + 1) * 221), 222);
    ASSERT_GE(want.size(), wav.data.size()) << what;
    EXPECT_TRUE(std::equal(wav.data.begin(), wav.data.end(), want.begin())) << what << ": not the disc's audio";
  }

  const ImageFolder dir_{Plan(), "sondrift-hostile-input"};
};

// One changed byte of the public NRG image, at an offset from its end (its chunk list is the last
// 366 bytes), and the cause the refusal names.
TEST_F(HostileInputE2E, DamagedNrgImagesAreRefusedWithAReasonWhateverTheirName) {
  const fs::path p1 = fs::path(SONDRIFT_TESTDATA) / "libcdio" / "p1.nrg";
  if (!fs::exists(p1)) GTEST_SKIP() << "no test data folder";
  const std::string image = FileBytes(p1);
  ASSERT_EQ(image.size(), 1063470u);
  const struct Case {
    std::size_t at;
    char value;
    const char* cause;
    const char* otherName = nullptr;  // the cause under another name, when it differs
  } cases[] = {
      {0x1039ce, 0x56, "its CD-TEXT is damaged"},          // once a double free in libcdio
      {0x1038c4, '\xc2', "runs past the chunk list"},       // once a segfault: a chunk size
      {image.size() - 2, '\xff', "chunk list offset 1114048 lies past the end"},
      {image.size() - 12, 'X', "does not end with a NERO or NER5 trailer", "not a disc image libcdio reads"},
      {0x1038c0 + 8 + 7, 0x00, "does not start at sector -150"},  // once an assertion's abort
      {0x1038c0 + 8 + 5 * 8 + 7, 0x00, "track 2"},           // the lead-out before the last track
      {0x1038c0 + 8 + 2 * 8 + 4, '\x7f', "impossible length"},
      {image.size() - 12 - 8, 'X', "has no END! chunk"},
  };
  for (const Case& c : cases) {
    std::string damaged = image;
    damaged[c.at] = c.value;
    for (const char* name : {"damaged.nrg", "damaged.img"}) {
      WriteFileBytes(dir_ / name, damaged);
      const std::string what = std::string(name) + " with byte " + std::to_string(c.at);
      const bool nrg = std::string(name).ends_with(".nrg");
      ExpectRefused(RunProgram(SondriftPath(), Options("", dir_ / name)),
                    nrg || !c.otherName ? c.cause : c.otherName, what);
    }
  }
  // Whole, it opens under any name.
  WriteFileBytes(dir_ / "whole.img", image);
  const ProgramRun run = RunProgram(SondriftPath(), Options("", dir_ / "whole.img"));
  EXPECT_NE(run.out.find("Track 02 : 00:06.00     300 Len =      2"), std::string::npos) << run.err;
}

TEST_F(HostileInputE2E, ImpossibleLayoutsAreRefusedBeforeTheReport) {
  const struct Case {
    const char* name;
    const char* sheet;
    const char* cause;
  } cases[] = {
      {"backwards.cue",
       "FILE \"disc.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:10:00\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n",
       "track 2 starts at sector 0, not after track 1 at sector 750"},
      {"wraps.cue",
       "FILE \"disc.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 01 477219:00:00\n",
       "before the disc"},
      {"past-the-end.cue",
       "FILE \"disc.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 01 01:00:00\n",
       "the data file is shorter than the sheet says"},
      // disc.bin holds 3000 sectors (40 seconds).
      {"past-the-end.toc", "CD_DA\nTRACK AUDIO\nFILE \"disc.bin\" 0 0:50:00\n", "runs past the end of the data of \"disc.bin\""},
      {"start-past.toc", "CD_DA\nTRACK AUDIO\nFILE \"disc.bin\" 0:40:01\n", "starts past the end of the data"},
      {"absurd.toc", "CD_DA\nTRACK AUDIO\nFILE \"disc.bin\" 0 99999999:00:00\n", "\"99999999:00:00\": a time too long"},
      {"start-at-end.toc", "CD_DA\nTRACK AUDIO\nFILE \"disc.bin\" 0 0:01:00\nSTART 0:01:00\n", "START lies at or past"},
      {"early.toc", "CD_DA\nISRC \"USABC0000001\"\nTRACK AUDIO\nFILE \"disc.bin\" 0\n", "\"ISRC\" where a header statement"},
      {"mixed.toc", "CD_DA\nTRACK AUDIO\nFILE \"disc.bin\" 0 0:01:00\nZERO 0:00:10\n", "not mixed with DATAFILE and ZERO"},
  };
  for (const Case& c : cases) {
    WriteFileBytes(dir_ / c.name, c.sheet);
    ExpectRefused(RunProgram(SondriftPath(), Options("song 0 100", dir_ / c.name)), c.cause, c.name);
    EXPECT_FALSE(fs::exists(dir_ / "song.wav")) << c.name;
  }
}

TEST_F(HostileInputE2E, SettingsThatCannotBeHonouredAreRefusedAtStart) {
  const std::string bin = (dir_ / "disc.bin").string();
  const std::string binBefore = FileBytes(bin);
  const struct Case {
    const char* variable;
    std::string value;
    const char* drive;  // nullptr: the disc image
    const char* cause;
  } cases[] = {
      {"SONDRIFT_DRIVE_MODEL", "log=/dev/full", nullptr, "log=/dev/full: not a regular file"},
      {"SONDRIFT_DRIVE_MODEL", "log=" + bin, nullptr, "which the disc is read from"},
      {"SONDRIFT_DRIVE_MODEL", "log=disc.cue", nullptr, "which the disc is read from"},
      {"SONDRIFT_DRIVE_MODEL", "log=" + (dir_ / "logdir").string(), nullptr, "log="},
      {"SONDRIFT_DRIVE_MODEL", "offset=x", "none", "'offset=x': not a whole number"},
      {"SONDRIFT_DRIVE_MODEL", "speed=4,speed=8", nullptr, "'speed=8': speed is given twice"},
      {"SONDRIFT_DRIVE_MODEL", "jitter=2", nullptr, "less than one stereo frame"},
      {"SONDRIFT_TERMINAL", "off", nullptr, "SONDRIFT_TERMINAL: not a setting this program knows (only none): off"},
      {"SONDRIFT_DOS_MEMORY", "0000000000651265", nullptr, "at most 651264 bytes"},
  };
  fs::create_directory(dir_ / "logdir");
  for (const Case& c : cases) {
    ProgramOptions options = Options("song 0 100", c.drive ? fs::path(c.drive) : dir_ / "disc.cue");
    options.env[c.variable] = c.value;
    ExpectRefused(RunProgram(SondriftPath(), options), c.cause, std::string(c.variable) + "=" + c.value);
  }
  EXPECT_TRUE(FileBytes(bin) == binBefore) << "the disc image was changed";
  EXPECT_TRUE(fs::is_directory(dir_ / "logdir"));

  // Leading zeros are numbers.
  ProgramOptions zeros = Options("", dir_ / "disc.cue");
  zeros.env["SONDRIFT_DOS_MEMORY"] = "0000000000651264";
  zeros.env["SONDRIFT_DRIVE_MODEL"] = "offset=0008,speed=0100";
  const ProgramRun run = RunProgram(SondriftPath(), zeros);
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_NE(run.out.find("Track 03"), std::string::npos) << run.err;
}

TEST_F(HostileInputE2E, MessagesNameTheRealCause) {
  fs::create_directory(dir_ / "folder.bin");
  ASSERT_EQ(mkfifo((dir_ / "fifo.bin").c_str(), 0600), 0);
  fs::create_symlink("loop.bin", dir_ / "loop.bin");
  fs::create_symlink("/dev/null", dir_ / "device.bin");
  ASSERT_EQ(mkfifo((dir_ / "fifo.cue").c_str(), 0600), 0);
  const struct Case {
    const char* data;   // the data file the sheet names; nullptr: the image is `image`
    const char* image;
    const char* cause;
  } cases[] = {
      {"folder.bin", nullptr, "\"folder.bin\", which is a folder"},
      {"fifo.bin", nullptr, "\"fifo.bin\", which is a FIFO"},
      {"loop.bin", nullptr, "\"loop.bin\", which is a loop of symbolic links"},
      {"device.bin", nullptr, "\"device.bin\", which is a device"},
      {nullptr, "fifo.cue", "it is a FIFO, not a disc image or a drive"},
      {nullptr, "loop.bin", "it is a loop of symbolic links"},
  };
  for (const Case& c : cases) {
    fs::path image = c.image ? dir_ / c.image : dir_ / "sheet.cue";
    if (c.data) WriteFileBytes(image, std::string("FILE \"") + c.data + "\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
    ExpectRefused(RunProgram(SondriftPath(), Options("", image)), c.cause, c.data ? c.data : c.image);
  }
  // Standard input that is a folder: no answer can be read from it.
  const ProgramRun run = Shell("exec \"$0\" < .", Options("", dir_ / "disc.cue"));
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_EQ(run.err, "sondrift: no answer for the file name could be read: standard input is a folder; nothing extracted\n");
}

TEST_F(HostileInputE2E, AnEndlessWordEndsTheDialogueAtOnce) {
  // 64 MiB of one word on standard input, from a file whose offset the shell shares with the
  // program: where that offset stands after the program ends is what it read. Giving up at once
  // means reading little past the word's limit, never the whole input.
  WriteFileBytes(dir_ / "word", "");
  fs::resize_file(dir_ / "word", 64u << 20);
  const ProgramRun run = Shell("exec 3< word; \"$0\" <&3; status=$?; "
                               "sed -n 's/^pos:[[:space:]]*//p' /proc/$$/fdinfo/3 > consumed; exit $status",
                               Options("", dir_ / "disc.cue"));
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_EQ(run.err,
            "sondrift: no answer for the file name could be read: a word longer than 65536 characters; nothing extracted\n");
  EXPECT_FALSE(fs::exists(dir_ / ".wav"));
  EXPECT_LE(std::stoull(FileBytes(dir_ / "consumed")), 1u << 20) << "bytes of standard input read";
}

TEST_F(HostileInputE2E, ClosedStandardDescriptorsAreNotTakenByTheWav) {
  // A device error in the run: its message would have gone into the WAV opened as descriptor 2.
  for (const char* closing : {"2>&-", "1>&- 2>&-"}) {
    ProgramOptions options = Options("song 0 3000\n", dir_ / "disc.cue");
    options.env["SONDRIFT_DRIVE_MODEL"] = "error=1500";
    const ProgramRun run = Shell(std::string("exec \"$0\" ") + closing, options);
    EXPECT_EQ(run.signal, 0) << closing;
    EXPECT_EQ(run.err, "") << closing;
    ExpectValidWav("song.wav", closing);
    fs::remove(dir_ / "song.wav");
  }
  // Standard input closed: as an input that ended.
  const ProgramRun run = Shell("exec \"$0\" <&-", Options("", dir_ / "disc.cue"));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "sondrift: input ended before the file name was given; nothing extracted\n");
}

TEST_F(HostileInputE2E, WritesThatASignalOrLimitWouldEndFailAsWrites) {
  const struct Case {
    const char* what;
    const char* script;
    const char* model;
    const char* err;  // what standard error says, when the test sees it
  } cases[] = {
      // Standard error into a pipe whose reader is gone, and a device error to report there.
      {"SIGPIPE", "exec 3>&1; ( \"$0\" 2>&1 >/dev/null; echo \"status $?\" >&3 ) | true", "error=1500", nullptr},
      // A file size limit of 512000 bytes, far below the range's WAV: as a full disk.
      {"SIGXFSZ", "ulimit -f 1000; \"$0\"; echo \"status $?\"", "", "File too large"},
  };
  for (const Case& c : cases) {
    ProgramOptions options = Options("song 0 3000\n", dir_ / "disc.cue");
    options.env["SONDRIFT_DRIVE_MODEL"] = c.model;
    // The signal as the program would meet it outside a test run, not ignored from the start.
    signal(SIGPIPE, SIG_DFL);
    const ProgramRun run = Shell(c.script, options);
    EXPECT_EQ(run.signal, 0) << c.what;
    EXPECT_NE(run.out.find("status "), std::string::npos) << c.what << ": " << run.out << run.err;
    EXPECT_EQ(run.out.find("status 141"), std::string::npos) << c.what << ": ended by SIGPIPE";
    EXPECT_EQ(run.out.find("status 153"), std::string::npos) << c.what << ": ended by SIGXFSZ";
    if (c.err) {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << c.what << ": " << run.err;
    }
    ExpectValidWav("song.wav", c.what);
    fs::remove(dir_ / "song.wav");
  }
}

}  // namespace
}  // namespace sondrift_tests
