// A track's run judged by its run record: a stand-in for sondrift (a shell script) that writes
// a whole record, none, or a broken one, and ends with each exit status.
#include "ripper/track_rip.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

class RipTrackByRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<sondrift_tests::ScratchFolder>("sondrift-rip-track");
    dir_ = scratch_->path();
    fs::create_directories(dir_ / "tmp");
    if (const char* tmp = std::getenv("TMPDIR")) savedTmp_ = tmp;
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  }
  void TearDown() override {
    if (savedTmp_) setenv("TMPDIR", savedTmp_->c_str(), 1);
    else unsetenv("TMPDIR");
  }

  // A program that runs `body` (sh) and exits with `status`.
  std::string Program(const std::string& body, int status) {
    const fs::path path = dir_ / "sondrift";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\nexit " << status << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }

  std::unique_ptr<sondrift_tests::ScratchFolder> scratch_;
  fs::path dir_;
  std::optional<std::string> savedTmp_;
};

TEST_F(RipTrackByRecord, TrustsTheRecordAndFailsATrackWithoutAWholeOne) {
  const std::string good =
      "printf 'sondrift-run-record 1\\nfile=TRACK01.wav\\naudio=yes\\nsectors=700\\nfile-crc32=00000001\\n"
      "read-crc32=00000002\\nread-bytes=1646400\\npeak=0.250000\\npeak-sample=8192\\nending=complete\\n"
      "sector=700\\ntext=complete\\n' > \"$SONDRIFT_RUN_RECORD\"";
  struct Case {
    const char* what;
    std::string body;
    int status;
    RipEnding ending;
    const char* detail;  // what the detail must hold
    bool summary;
  } cases[] = {
      {"a whole record", good, 0, RipEnding::kComplete, "exit status 0", true},
      // The run's standard error is ours, not a pipe: it sees our terminal when we have one.
      {"a record written only when standard error is ours",
       "[ \"$(readlink /proc/self/fd/2)\" = \"$(readlink /proc/$PPID/fd/2)\" ] && " + good, 0,
       RipEnding::kComplete, "exit status 0", true},
      {"no record", "true", 0, RipEnding::kFailed, "exit status 0, but sondrift wrote no run record", false},
      {"a broken record", "echo nonsense > \"$SONDRIFT_RUN_RECORD\"", 0, RipEnding::kFailed,
       "exit status 0, but the run record is not of the form", false},
      {"a fault and no record", "true", 1, RipEnding::kFailed, "sondrift exit status 1 (sondrift wrote no run record",
       false},
      {"a setting refused", "true", 2, RipEnding::kSettings, "sondrift exit status 2", false},
  };
  AlbumTrack track;
  track.number = 1;
  track.sectors = 700;
  track.fileName = track.wavName = "TRACK01.wav";
  for (const Case& c : cases) {
    const RipResult result = RipTrack(Program(c.body, c.status), "demo", "", track);
    EXPECT_EQ(result.ending, c.ending) << c.what << ": " << result.detail;
    EXPECT_NE(result.detail.find(c.detail), std::string::npos) << c.what << ": " << result.detail;
    ASSERT_EQ(result.summary.has_value(), c.summary) << c.what;
    if (c.summary) {
      EXPECT_EQ(result.summary->readCrc, 2u);
      EXPECT_EQ(result.summary->Peak(), 0.25);
    }
    // The record's folder is gone.
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << c.what;
  }
}

// A run a signal ended counts as complete only when its record's ending says so, whatever the
// record's text for people says.
TEST_F(RipTrackByRecord, ARunEndedByASignalIsCompleteWhenItsRecordsEndingSaysSo) {
  struct Case {
    const char* ending;
    const char* text;
    RipEnding expected;
  } cases[] = {
      {"complete", "done", RipEnding::kComplete},
      {"stopped", "complete", RipEnding::kFailed},
  };
  AlbumTrack track;
  track.number = 1;
  track.sectors = 700;
  track.fileName = track.wavName = "TRACK01.wav";
  for (const Case& c : cases) {
    const std::string body = std::string("printf 'sondrift-run-record 1\\nfile=TRACK01.wav\\naudio=no\\nending=") + c.ending +
                             "\\nsector=700\\ntext=" + c.text + "\\n' > \"$SONDRIFT_RUN_RECORD\"; kill -TERM $$";
    const RipResult result = RipTrack(Program(body, 0), "demo", "", track);
    EXPECT_EQ(result.ending, c.expected) << c.ending << ": " << result.detail;
    EXPECT_NE(result.detail.find("ended by signal 15"), std::string::npos) << result.detail;
  }
}

// The run is asked for the block CRCs of its file only when the caller wants them.
TEST_F(RipTrackByRecord, AsksForBlockCrcsOnlyWhenTold) {
  const std::string body =
      "printf 'sondrift-run-record 1\\nfile=TRACK01.wav\\naudio=no\\nending=complete\\nsector=700\\n"
      "text=%s\\n' \"$SONDRIFT_RUN_RECORD_BLOCKS\" > \"$SONDRIFT_RUN_RECORD\"";
  AlbumTrack track;
  track.number = 1;
  track.fileName = track.wavName = "TRACK01.wav";
  for (const bool blocks : {false, true}) {
    const RipResult result = RipTrack(Program(body, 0), "demo", "", track, 1, "", blocks);
    ASSERT_TRUE(result.summary) << result.detail;
    EXPECT_EQ(result.summary->text, blocks ? "yes" : "") << blocks;
  }
}

// Where the run works and what it is told to write: a track whose 32 kHz WAV is kept runs in the
// rip's folder; one whose WAV is not runs in its private folder, given the exact copy's path in
// the rip's folder and a relative disc path taken from there.
TEST_F(RipTrackByRecord, ARunWhoseWavIsNotKeptWorksInItsPrivateFolder) {
  const std::string body =
      "printf 'sondrift-run-record 1\\nfile=TRACK01.wav\\naudio=no\\nending=complete\\nsector=700\\n"
      "text=%s|%s|%s\\n' \"$PWD\" \"$SONDRIFT_EXACT_COPY\" \"$SONDRIFT_DRIVE\" > \"$SONDRIFT_RUN_RECORD\"";
  const std::string here = fs::current_path().string();
  struct Case {
    bool keepWav;
    std::string copyName;
    std::string drive;
    std::string copy;       // SONDRIFT_EXACT_COPY as the run sees it
    std::string seenDrive;  // SONDRIFT_DRIVE as the run sees it
  } cases[] = {
      {true, "", "disc.cue", "", "disc.cue"},
      {true, "01 One.flac", "demo", here + "/01 One.flac", "demo"},
      {false, "TRACK01.flac", "disc.cue", here + "/TRACK01.flac", here + "/disc.cue"},
      {false, "TRACK01.wav", "/dev/sr0", here + "/TRACK01.wav", "/dev/sr0"},
      {false, "TRACK01.flac", "auto", here + "/TRACK01.flac", "auto"},
  };
  AlbumTrack track;
  track.number = 1;
  track.wavName = "TRACK01.wav";
  const std::string program = Program(body, 0);
  for (const Case& c : cases) {
    track.keepWav = c.keepWav;
    track.copyName = c.copyName;
    track.fileName = c.copyName.empty() ? track.wavName : c.copyName;
    const RipResult result = RipTrack(program, c.drive, "", track);
    ASSERT_TRUE(result.summary) << result.detail;
    const std::string text = result.summary->text;
    const std::string folder = text.substr(0, text.find('|'));
    if (c.keepWav) EXPECT_EQ(folder, here) << c.copyName;
    else EXPECT_EQ(folder.rfind((dir_ / "tmp").string() + "/sondrift-disc-", 0), 0u) << folder;
    EXPECT_EQ(text.substr(folder.size()), "|" + c.copy + "|" + c.seenDrive) << c.copyName;
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << c.copyName;
  }
}

}  // namespace
