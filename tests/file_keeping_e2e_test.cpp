// Which file a run leaves at which name, over an earlier complete rip: an incomplete re-rip never
// replaces it (its audio goes beside it), a file is kept only when whole, a file with other
// links is replaced at its name only (the other names keep the earlier audio), a file in a folder
// that takes no new file is left as it was,
// and the summary describes the data chunk of the file it names, in every ending.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/image_suite.h"
#include "tests/support/run_program.h"
#include "tests/support/text_lines.h"
#include "tests/support/wav_file.h"
#include "tests/test_disc.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

const test_disc::DiscPlan& Plan() {
  // Tracks start at 0 and 3000; the lead-out at 4500.
  static const test_disc::DiscPlan plan{{{3000, 0}, {1500, 0}}, "", {}, 11};
  return plan;
}

// The summary line (standard error's last line) names a file in `dir` that exists and is a valid
// WAV whose data chunk lasts the sectors and the time it states. Returns the name.
std::string ExpectSummaryDescribesItsFile(const std::string& err, const fs::path& dir) {
  const std::string line = err.substr(err.rfind("sondrift: "));
  static const std::regex kSummary(R"(^sondrift: ([^:]+): (\d+) sectors \((\d+):(\d\d)\.(\d\d)\) of audio, )");
  std::smatch m;
  if (!std::regex_search(line, m, kSummary)) {
    ADD_FAILURE() << "no audio in the summary: " << line;
    return "";
  }
  const std::string name = m[1];
  const WavFile wav = ReadWavFile((dir / name).string());
  EXPECT_TRUE(wav.bValid) << name << ": " << wav.problem;
  // 128000 bytes a second; sectors and the time's frames are 75 a second, to the nearest.
  const std::uint64_t sectors = (std::uint64_t{wav.dwDataSize} * 75 + 64000) / 128000;
  EXPECT_EQ(std::stoull(m[2]), sectors) << line;
  EXPECT_EQ(std::stoull(m[3]) * 4500 + std::stoull(m[4]) * 75 + std::stoull(m[5]), sectors) << line;
  return name;
}

class FileKeepingE2E : public OrdinaryUserImageSuite<Plan> {
 protected:
  static void SetUpTestSuite() {
    OrdinaryUserImageSuite::SetUpTestSuite();
    asNobody_ = getuid() == 0 && permissionsHold_;
  }
  void TearDown() override {
    if (mounted_) umount2(work_.c_str(), MNT_DETACH);
  }

  // A complete rip of the first track as song.wav; its bytes.
  std::string EarlierRip() const {
    const ProgramRun run = Sondrift("song t1");
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return FileBytes(work_ / "song.wav");
  }

  static inline bool asNobody_ = false;
  bool mounted_ = false;
};

// A re-rip that ends before the whole range, over an earlier complete rip: the earlier file stays
// as it was, the run's audio goes beside it, and the summary names that file.
struct IncompleteEnding {
  const char* name;  // the instance's
  const char* ending;
  const char* model;  // SONDRIFT_DRIVE_MODEL
  bool interrupt;     // Ctrl-C once the run is under way
  bool smallDisk;     // the folder fills during the re-rip
  int status;
  const char* summaryEnd;
};

void PrintTo(const IncompleteEnding& c, std::ostream* os) { *os << c.ending; }

class AnIncompleteReRip : public FileKeepingE2E, public ::testing::WithParamInterface<IncompleteEnding> {};

TEST_P(AnIncompleteReRip, LeavesTheEarlierFileAndPutsItsAudioBeside) {
  const IncompleteEnding& c = GetParam();
  ProgramOptions options = OnImage("song t1");
  if (c.smallDisk) {
    // A file size limit: room that runs out in mid-run although the run's room was reserved
    // (a disk too small from the start is told before the first read, below).
    options.fileSizeLimit = 300000;
  }
  const std::string earlier = EarlierRip();
  ASSERT_FALSE(earlier.empty()) << c.ending;
  if (*c.model) options.env["SONDRIFT_DRIVE_MODEL"] = c.model;
  if (c.interrupt) {
    options.interruptWhenOutputHas = "reading...";
    options.interruptDelayMs = 300;
  }
  const ProgramRun run = RunProgram(SondriftPath(), options);
  EXPECT_EQ(run.exitStatus, c.status) << c.ending << ": " << run.err;
  EXPECT_EQ(FileBytes(work_ / "song.wav"), earlier) << c.ending;
  EXPECT_EQ(ExpectSummaryDescribesItsFile(run.err, work_), "song.partial.wav") << c.ending << ": " << run.err;
  EXPECT_NE(run.err.find("; song.wav is left as it was; "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(c.summaryEnd), std::string::npos) << c.ending << ": " << run.err;
  EXPECT_GT(ReadWavFile((work_ / "song.partial.wav").string()).dwDataSize, 0u) << c.ending;
  EXPECT_EQ(Listing(work_), (std::vector<std::string>{"song.partial.wav", "song.wav"})) << c.ending;
  // A later incomplete run replaces the partial file, and a complete one the file itself.
  if (c.interrupt) {
    const ProgramRun again = RunProgram(SondriftPath(), options);
    EXPECT_EQ(ExpectSummaryDescribesItsFile(again.err, work_), "song.partial.wav");
    EXPECT_EQ(FileBytes(work_ / "song.wav"), earlier);
    const ProgramRun whole = Sondrift("song 0 600");
    EXPECT_EQ(whole.exitStatus, 0) << whole.err;
    EXPECT_EQ(ExpectSummaryDescribesItsFile(whole.err, work_), "song.wav");
    EXPECT_NE(FileBytes(work_ / "song.wav"), earlier);
  }
}

INSTANTIATE_TEST_SUITE_P(
    FileKeepingE2E, AnIncompleteReRip,
    ::testing::Values(
        IncompleteEnding{"ReadFault", "a read fault", "error=1000", false, false, 1, "stopped at sector 884: Read fault."},
        IncompleteEnding{"Cancel", "a cancel", "speed=4", true, false, 3, "cancelled at sector "},
        IncompleteEnding{"DiskFills", "a disk that fills", "", false, true, 1, ": the file took no more: "}),
    [](const ::testing::TestParamInfo<IncompleteEnding>& info) { return info.param.name; });

// A tmpfs that holds the earlier rip and part of another: the run's room is asked for before its
// first read, and the box and the summary name the bytes needed; the earlier file stays and no
// partial file is made.
TEST_F(FileKeepingE2E, ADiskTooSmallForTheReRipIsToldBeforeTheFirstRead) {
  mounted_ = mount("tmpfs", work_.c_str(), "tmpfs", 0, "size=7m,mode=0777") == 0;
  if (!mounted_) GTEST_SKIP() << "a tmpfs cannot be mounted here (not root)";
  const std::string earlier = EarlierRip();
  ASSERT_FALSE(earlier.empty());
  const ProgramRun run = Sondrift("song t1");
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_NE(run.err.find("Cannot write song.wav. No space left on device ("), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" bytes needed)"), std::string::npos) << run.err;
  EXPECT_EQ(FileBytes(work_ / "song.wav"), earlier);
  EXPECT_EQ(Listing(work_), (std::vector<std::string>{"song.wav"}));
}

// The final header's rewrite or the close fails: the earlier file stays, nothing of the run is
// left, one box says why, exit 1. Also after a disk that filled: still one box.
struct LateFailure {
  const char* name;  // the instance's
  const char* what;
  const char* knob;
  long fileSizeLimit;
  const char* reason;
};

void PrintTo(const LateFailure& c, std::ostream* os) { *os << c.what; }

class AFileIsKeptOnlyWhenWhole : public FileKeepingE2E,
                                 public ::testing::WithParamInterface<std::tuple<LateFailure, bool>> {};

TEST_P(AFileIsKeptOnlyWhenWhole, WhateverLateStepFails) {
  const auto& [c, earlierFile] = GetParam();
  const std::string earlier = earlierFile ? EarlierRip() : "";
  ProgramOptions options = OnImage("song t1");
  options.env["LD_PRELOAD"] = FAILING_FILE_LIBRARY;
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
  options.env[c.knob] = "1";
  options.fileSizeLimit = c.fileSizeLimit;
  const ProgramRun run = RunProgram(SondriftPath(), options);
  EXPECT_EQ(run.exitStatus, 1) << c.what << ": " << run.err;
  EXPECT_EQ(Count(run.err, "File error: "), 1u) << c.what << ": " << run.err;
  EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.what << ": " << run.err;
  if (earlierFile) {
    EXPECT_EQ(FileBytes(work_ / "song.wav"), earlier) << c.what;
    EXPECT_EQ(Listing(work_), std::vector<std::string>{"song.wav"}) << c.what;
    EXPECT_NE(run.err.find("sondrift: song.wav: nothing extracted, the file is left as it was; "), std::string::npos)
        << c.what << ": " << run.err;
  } else {
    EXPECT_TRUE(Listing(work_).empty()) << c.what;
    EXPECT_NE(run.err.find("sondrift: song.wav: nothing extracted; "), std::string::npos) << c.what << ": " << run.err;
  }
  EXPECT_NE(run.out.find("       nRepMax : 0\n"), std::string::npos) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    FileKeepingE2E, AFileIsKeptOnlyWhenWhole,
    ::testing::Combine(
        ::testing::Values(LateFailure{"HeaderRewriteFails", "the header's rewrite fails", "FAILING_FILE_HEADER", -1,
                                      "Input/output error"},
                          LateFailure{"CloseFails", "the close fails", "FAILING_FILE_CLOSE", -1, "Input/output error"},
                          LateFailure{"DiskFillsThenHeaderRewriteFails", "the disk fills, then the header's rewrite fails",
                                      "FAILING_FILE_HEADER", 300000, "File too large"}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<LateFailure, bool>>& info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "OverAnEarlierFile" : "");
    });

TEST_F(FileKeepingE2E, TheSummaryDescribesTheFileItNamesInEveryEnding) {
  struct Case {
    const char* ending;
    const char* answers;
    const char* model;
    long fileSizeLimit;
  } cases[] = {
      {"complete", "a t2", "", -1},
      {"a short last chunk", "b 100 250", "", -1},
      {"a read fault", "c 0 2000", "error=700", -1},
      {"a read fault at the first read", "d 0 2000", "error=0-5", -1},
      {"lost synchronisation", "e 0 3000", "jitter=40000,seed=5", -1},
      {"a disk that fills in mid-chunk", "f 0 1000", "", 300000},
      {"a drive that wanders", "g t2", "jitter=300,seed=4", -1},
  };
  for (const Case& c : cases) {
    ProgramOptions options = OnImage(c.answers);
    if (*c.model) options.env["SONDRIFT_DRIVE_MODEL"] = c.model;
    options.fileSizeLimit = c.fileSizeLimit;
    const ProgramRun run = RunProgram(SondriftPath(), options);
    const std::string name = ExpectSummaryDescribesItsFile(run.err, work_);
    EXPECT_EQ(name, std::string(1, c.answers[0]) + ".wav") << c.ending << ": " << run.err;
  }
}

TEST_F(FileKeepingE2E, AFileWithOtherLinksIsReplacedAtItsNameAndTheOtherNamesKeepTheEarlierAudio) {
  const std::string earlier = EarlierRip();
  fs::create_hard_link(work_ / "song.wav", work_ / "other.wav");
  struct stat before;
  ASSERT_EQ(stat((work_ / "song.wav").c_str(), &before), 0);
  // An incomplete re-rip leaves both names as they were.
  ProgramOptions fault = OnImage("song t2");
  fault.env["SONDRIFT_DRIVE_MODEL"] = "error=3300";
  const ProgramRun faulty = RunProgram(SondriftPath(), fault);
  EXPECT_EQ(faulty.exitStatus, 1);
  EXPECT_EQ(FileBytes(work_ / "song.wav"), earlier);
  EXPECT_EQ(FileBytes(work_ / "other.wav"), earlier);
  EXPECT_EQ(ExpectSummaryDescribesItsFile(faulty.err, work_), "song.partial.wav");
  EXPECT_EQ(faulty.err.find("hard links"), std::string::npos) << faulty.err;
  // A complete one gives the name a new file, and one line says the other names keep the earlier.
  const ProgramRun run = Sondrift("song t2");
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  struct stat after;
  ASSERT_EQ(stat((work_ / "song.wav").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 1u);
  EXPECT_NE(FileBytes(work_ / "song.wav"), earlier);
  EXPECT_EQ(FileBytes(work_ / "other.wav"), earlier);
  EXPECT_EQ(Count(run.err, "sondrift: song.wav: the file had other names (hard links); they keep the earlier audio"), 1)
      << run.err;
  EXPECT_EQ(ExpectSummaryDescribesItsFile(run.err, work_), "song.wav");
  EXPECT_EQ(Listing(work_), (std::vector<std::string>{"other.wav", "song.partial.wav", "song.wav"}));
}

// A re-rip over a file with another name, on a disk that holds the earlier file and the new one
// but not the earlier one grown by the new (9 MiB), or not even both (7 MiB): every WAV file
// left is whole, and the earlier audio is still in one of them.
TEST_F(FileKeepingE2E, AReRipOverAHardLinkedFileOnASmallDiskLosesNoAudio) {
  for (const char* size : {"size=9m,mode=0777", "size=7m,mode=0777"}) {
    mounted_ = mount("tmpfs", work_.c_str(), "tmpfs", 0, size) == 0;
    if (!mounted_) GTEST_SKIP() << "a tmpfs cannot be mounted here (not root)";
    ASSERT_EQ(Sondrift("song t2").exitStatus, 0);  // 1500 sectors: 2.5 MiB
    const std::string earlier = FileBytes(work_ / "song.wav");
    fs::create_hard_link(work_ / "song.wav", work_ / "other.wav");
    const ProgramRun run = Sondrift("song t1");  // 3000 sectors: 4.9 MiB
    bool earlierKept = false;
    for (const std::string& name : Listing(work_)) {
      if (!name.ends_with(".wav")) continue;
      const WavFile wav = ReadWavFile((work_ / name).string());
      EXPECT_TRUE(wav.bValid) << size << ": " << name << ": " << wav.problem << "\n" << run.err;
      earlierKept = earlierKept || FileBytes(work_ / name) == earlier;
    }
    EXPECT_TRUE(earlierKept) << size << ": " << run.err;
    umount2(work_.c_str(), MNT_DETACH);
    mounted_ = false;
  }
}

TEST_F(FileKeepingE2E, AFileOfAnotherOwnerIsReplacedByTheRunsOwn) {
  if (!asNobody_) GTEST_SKIP() << "needs root, to run the program as another user";
  const std::string earlier = EarlierRip();  // as root: root owns it
  fs::permissions(work_ / "song.wav", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  ProgramOptions fault = OnImage("song t2");
  fault.env["SONDRIFT_DRIVE_MODEL"] = "error=3300";
  fault.dropRoot = true;
  RunProgram(SondriftPath(), fault);
  EXPECT_EQ(FileBytes(work_ / "song.wav"), earlier);
  ProgramOptions whole = OnImage("song t2");
  whole.dropRoot = true;
  const ProgramRun run = RunProgram(SondriftPath(), whole);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  struct stat after;
  ASSERT_EQ(stat((work_ / "song.wav").c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, 65534u);  // an ordinary user cannot give a file away
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  EXPECT_NE(FileBytes(work_ / "song.wav"), earlier);
  EXPECT_EQ(ExpectSummaryDescribesItsFile(run.err, work_), "song.wav");
}

TEST_F(FileKeepingE2E, AsRootTheNewFileTakesTheEarlierOnesOwnerAndMode) {
  if (getuid() != 0) GTEST_SKIP() << "needs root, to give a file to another user";
  const std::string earlier = EarlierRip();
  ASSERT_EQ(chown((work_ / "song.wav").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod((work_ / "song.wav").c_str(), 0640), 0);
  const ProgramRun run = Sondrift("song t2");
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  struct stat after;
  ASSERT_EQ(stat((work_ / "song.wav").c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, 65534u);
  EXPECT_EQ(after.st_gid, 65534u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_NE(FileBytes(work_ / "song.wav"), earlier);
}

TEST_F(FileKeepingE2E, AFileInAFolderThatTakesNoNewFileIsLeftAsItWas) {
  if (!asNobody_) GTEST_SKIP() << "needs root, to run the program as a user the folder refuses";
  const std::string earlier = EarlierRip();
  fs::permissions(work_ / "song.wav", fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  fs::permissions(work_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  // Rewriting it in place would leave it neither old nor new if the run failed: it is refused.
  ProgramOptions whole = OnImage("song t2");
  whole.dropRoot = true;
  const ProgramRun run = RunProgram(SondriftPath(), whole);
  fs::permissions(work_, fs::perms::all);
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_EQ(FileBytes(work_ / "song.wav"), earlier);
  EXPECT_NE(run.err.find("song.wav: nothing extracted; cannot create the file: Its folder takes no new file, and a file "
                         "is replaced only whole"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Listing(work_), std::vector<std::string>{"song.wav"});
}

// sondrift-disc's lock: what is no lock file at its name, or a folder that takes none, is told as
// such, not as another run's lock, and nothing is written.
TEST_F(FileKeepingE2E, ALockThatCannotBeTakenIsToldByItsOwnReason) {
  const std::string lock = ".sondrift-disc.lock";
  const std::string tail = ", and a lock file must be a regular file (move it away; it was left as it is); nothing was "
                           "written\n";
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string message;
  } cases[] = {
      {"a link", [&] { fs::create_symlink("elsewhere", work_ / lock); }, lock + ": is a symbolic link" + tail},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo((work_ / lock).c_str(), 0600), 0); }, lock + ": is a FIFO" + tail},
      {"a folder", [&] { fs::create_directory(work_ / lock); }, lock + ": is a folder" + tail},
  };
  for (const Case& c : cases) {
    c.make();
    ProgramOptions options = OnImage("");
    const ProgramRun run = RunProgram(SondriftDiscPath(), options);
    EXPECT_EQ(run.exitStatus, 1) << c.what;
    EXPECT_EQ(run.err, "sondrift-disc: " + c.message) << c.what;
    EXPECT_EQ(Listing(work_), std::vector<std::string>{lock}) << c.what;
    fs::remove(work_ / lock);
  }
  if (!asNobody_) GTEST_SKIP() << "needs root, to run the program as a user the folder refuses";
  fs::permissions(work_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  ProgramOptions options = OnImage("");
  options.dropRoot = true;
  const ProgramRun run = RunProgram(SondriftDiscPath(), options);
  fs::permissions(work_, fs::perms::all);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "sondrift-disc: " + lock +
                         ": cannot make the lock file: the folder takes no new file (Permission denied); nothing was "
                         "written\n");
  EXPECT_TRUE(Listing(work_).empty());
}

}  // namespace
}  // namespace sondrift_tests
