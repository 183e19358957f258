// The run record (SONDRIFT_RUN_RECORD) end to end: for every way a run ends, the record names the
// files, the audio, the checksums and peak of the audio as read and the ending as the summary
// line tells them, and the read checksums and peak are the disc's own; standard output is the
// same with a record as without; a path that cannot be a regular file is refused at the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/image_suite.h"
#include "tests/support/read_checksums_reference.h"
#include "tests/support/run_program.h"
#include "tests/support/text_lines.h"
#include "tests/support/wav_file.h"
#include "tests/test_disc.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

// Three tracks: 0-700, 700-1200, 1200-2000.
const test_disc::DiscPlan& Plan() {
  static const test_disc::DiscPlan plan{{{700, 0}, {500, 0}, {800, 0}}, "", {}, 23};
  return plan;
}

using Record = std::map<std::string, std::string>;

// The record's fields; "format" holds its first line.
Record ReadRecord(const fs::path& path) {
  Record record;
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return record;
  record["format"] = line;
  while (std::getline(in, line)) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) record[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return record;
}


// The largest sample magnitude of `audio` (16-bit little-endian samples).
unsigned PeakOf(const std::vector<std::uint8_t>& audio, std::size_t bytes) {
  unsigned peak = 0;
  for (std::size_t i = 0; i + 1 < bytes && i + 1 < audio.size(); i += 2) {
    const int v = static_cast<std::int16_t>(static_cast<std::uint16_t>(audio[i] | audio[i + 1] << 8));
    peak = std::max(peak, static_cast<unsigned>(v < 0 ? -v : v));
  }
  return peak;
}

class RunRecordE2E : public OrdinaryUserImageSuite<Plan> {};

// Every field that the summary line also tells says what it says.
void ExpectRecordAgreesWithSummary(const Record& r, const std::string& summary, const std::string& what) {
  EXPECT_EQ(r.at("format"), "sondrift-run-record 1") << what;
  ASSERT_TRUE(r.contains("text") && r.contains("ending") && r.contains("sector") && r.contains("file")) << what;
  EXPECT_TRUE(summary.ends_with("; " + r.at("text"))) << what << ": " << summary << " / " << r.at("text");
  const std::string head = "sondrift: " + (r.contains("partial") ? r.at("partial") : r.at("file")) + ": ";
  EXPECT_TRUE(summary.starts_with(head)) << what << ": " << summary;
  if (r.at("audio") == "yes") {
    EXPECT_NE(summary.find(": " + r.at("sectors") + " sectors ("), std::string::npos) << what << ": " << summary;
    EXPECT_NE(summary.find(", CRC-32 " + r.at("file-crc32")), std::string::npos) << what << ": " << summary;
    if (r.contains("read-crc32")) {
      EXPECT_NE(summary.find("; read CRC-32 " + r.at("read-crc32")), std::string::npos) << what << ": " << summary;
    }
  }
  // A run that read nothing has no read checksum, in the record as in the summary.
  EXPECT_EQ(r.contains("read-crc32"), summary.find("; read CRC-32 ") != std::string::npos) << what << ": " << summary;
  if (r.contains("accuraterip-v1")) {
    EXPECT_NE(summary.find(", AccurateRip v1 " + r.at("accuraterip-v1") + " v2 " + r.at("accuraterip-v2")),
              std::string::npos)
        << what << ": " << summary;
  } else {
    EXPECT_EQ(summary.find("AccurateRip"), std::string::npos) << what << ": " << summary;
  }
}

// The data size and block CRCs the record gives are those of the data of the file it names.
void ExpectBlocksOfTheFile(const Record& r, const fs::path& folder, const std::string& what) {
  if (r.at("audio") != "yes") {
    EXPECT_FALSE(r.contains("block-crc32")) << what;
    return;
  }
  const WavFile wav = ReadWavFile((folder / (r.contains("partial") ? r.at("partial") : r.at("file"))).string());
  ASSERT_TRUE(wav.bValid) << what << ": " << wav.problem;
  ASSERT_TRUE(r.contains("data-bytes") && r.contains("block-crc32")) << what;
  EXPECT_EQ(r.at("data-bytes"), std::to_string(wav.data.size())) << what;
  std::string blocks;
  for (std::size_t at = 0; at < wav.data.size(); at += 1024)
    blocks += Crc32Text(std::span(wav.data).subspan(at, std::min<std::size_t>(1024, wav.data.size() - at)));
  EXPECT_EQ(r.at("block-crc32"), blocks) << what;
}

TEST_F(RunRecordE2E, TellsEachEndingWithTheChecksumsAndPeakOfTheAudioAsRead) {
  struct Case {
    const char* what;
    std::string answers;
    std::string model;       // SONDRIFT_DRIVE_MODEL
    enum { kNone, kInterrupt, kTerminate } act;
    bool earlierFile;    // a song.wav from before the run
    bool folderAtName;   // a folder stands at song.wav
    long fileSizeLimit;  // -1: none
    std::string ending;
    std::int32_t readFrom;             // the range's first sector, for the read checksums
    bool accurateRip;
    std::string failingSector;         // empty: none
    std::string partial;               // empty: none
    std::string signal;
  } cases[] = {
      {"a one-track range, complete", "song t2\n", "", Case::kNone, false, false, -1, "complete", 700, true, "", "", ""},
      {"a multi-track range, complete", "song 0 1200\n", "", Case::kNone, false, false, -1, "complete", 0, false, "",
       "", ""},
      {"cancelled", "song 0 2000\n", "speed=4", Case::kInterrupt, false, false, -1, "cancelled", 0, false, "", "", ""},
      {"ended by SIGTERM", "song 0 2000\n", "speed=4", Case::kTerminate, false, false, -1, "signal", 0, false, "", "",
       "SIGTERM"},
      {"a read fault", "song t3\n", "error=1500", Case::kNone, false, false, -1, "stopped", 1200, false, "1500", "", ""},
      {"a read fault beside an earlier file", "song t3\n", "error=1500", Case::kNone, true, false, -1, "stopped", 1200,
       false, "1500", "song.partial.wav", ""},
      {"a file that cannot be made", "song t2\n", "", Case::kNone, false, true, -1, "file-failure", 700, false, "", "",
       ""},
      {"a file that takes no more", "song 0 2000\n", "", Case::kNone, false, false, 600000, "file-failure", 0, false, "",
       "", ""},
  };
  for (const Case& c : cases) {
    for (const auto& entry : fs::directory_iterator(work_)) fs::remove_all(entry.path());
    if (c.earlierFile) std::ofstream(work_ / "song.wav") << "an earlier rip";
    if (c.folderAtName) fs::create_directory(work_ / "song.wav");
    const fs::path recordPath = work_ / "run.record";
    ProgramOptions options =
        OnImage(c.answers, {{"SONDRIFT_RUN_RECORD", recordPath.string()}, {"SONDRIFT_RUN_RECORD_BLOCKS", "yes"}});
    if (!c.model.empty()) options.env["SONDRIFT_DRIVE_MODEL"] = c.model;
    options.fileSizeLimit = c.fileSizeLimit;
    if (c.act == Case::kInterrupt) {
      options.interruptWhenOutputHas = "reading...";
      options.interruptDelayMs = 300;
    } else if (c.act == Case::kTerminate) {
      options.actWhenOutputHas = "reading...";
      options.actionDelayMs = 300;
      options.action = [](RunningProgram& p) { kill(p.pid, SIGTERM); };
    }
    const ProgramRun run = RunProgram(SondriftPath(), options);
    if (c.act == Case::kTerminate) {
      EXPECT_EQ(run.signal, SIGTERM) << c.what;
    }
    const Record r = ReadRecord(recordPath);
    ASSERT_FALSE(r.empty()) << c.what << ": no record; " << run.err;
    const std::string summary = LastLine(run.err);
    ExpectRecordAgreesWithSummary(r, summary, c.what);
    ExpectBlocksOfTheFile(r, work_, c.what);
    EXPECT_EQ(r.at("ending"), c.ending) << c.what;
    EXPECT_EQ(r.contains("accuraterip-v1"), c.accurateRip) << c.what;
    EXPECT_EQ(r.contains("failing-sector") ? r.at("failing-sector") : "", c.failingSector) << c.what;
    EXPECT_EQ(r.contains("partial") ? r.at("partial") : "", c.partial) << c.what;
    EXPECT_EQ(r.contains("signal") ? r.at("signal") : "", c.signal) << c.what;
    EXPECT_EQ(r.at("file"), "song.wav") << c.what;
    if (c.folderAtName) {
      EXPECT_EQ(r.at("audio"), "no") << c.what;
      EXPECT_FALSE(r.contains("read-crc32") || r.contains("peak")) << c.what;  // nothing was read
      continue;
    }
    // The checksums and the peak are those of the disc's audio that was read.
    ASSERT_TRUE(r.contains("read-crc32") && r.contains("read-bytes") && r.contains("peak-sample")) << c.what;
    const std::size_t bytes = std::stoul(r.at("read-bytes"));
    if (c.act == Case::kNone && c.ending != "complete") {
      EXPECT_GT(bytes, 0u) << c.what;  // a chunk reached the file before the fault
    }
    EXPECT_EQ(bytes % test_disc::kSectorBytes, 0u) << c.what;
    const std::vector<std::uint8_t> audio =
        test_disc::SectorBytes(Plan(), c.readFrom, static_cast<std::uint32_t>(bytes / test_disc::kSectorBytes));
    EXPECT_EQ(r.at("read-crc32"), Crc32Text(std::span(audio).first(bytes))) << c.what;
    const unsigned peak = PeakOf(audio, bytes);
    EXPECT_EQ(r.at("peak-sample"), std::to_string(peak)) << c.what;
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, "%.6f", peak / 32768.0);
    EXPECT_EQ(r.at("peak"), fraction) << c.what;
    if (c.ending == "complete") {
      EXPECT_EQ(run.exitStatus, 0) << c.what;
    }
    // A whole track's AccurateRip sums are those an independent tool computes for its audio.
    if (c.accurateRip) {
      const std::optional<AccurateRipValues> expected = WhipperAccurateRip(audio, 2, 3);
      if (!expected) continue;
      EXPECT_EQ(r.at("accuraterip-v1"), Hex32(expected->v1)) << c.what;
      EXPECT_EQ(r.at("accuraterip-v2"), Hex32(expected->v2)) << c.what;
    }
    // The CUETools database takes a middle track whole.
    EXPECT_EQ(r.contains("ctdb-crc32") ? r.at("ctdb-crc32") : "", c.accurateRip ? r.at("read-crc32") : "") << c.what;
  }
}

TEST_F(RunRecordE2E, LeavesStandardOutputAsItIs) {
  const ProgramRun without = RunProgram(SondriftPath(), OnImage("a t1\n"));
  const ProgramRun with = RunProgram(SondriftPath(), OnImage("a t1\n", {{"SONDRIFT_RUN_RECORD", (work_ / "r").string()}}));
  EXPECT_EQ(with.out, without.out);
  EXPECT_EQ(with.err, without.err);
  EXPECT_EQ(with.exitStatus, 0);
  EXPECT_TRUE(fs::is_regular_file(work_ / "r"));
}

TEST_F(RunRecordE2E, TheSummaryGoesIntoTheRecordAloneWhenAskedAndThereIsARecord) {
  const fs::path recordPath = work_ / "r";
  const std::map<std::string, std::string> only{{"SONDRIFT_RUN_RECORD", recordPath.string()}, {"SONDRIFT_RUN_RECORD_ONLY", "yes"}};
  const ProgramRun quiet = RunProgram(SondriftPath(), OnImage("a t1\n", only));
  EXPECT_EQ(quiet.exitStatus, 0) << quiet.err;
  EXPECT_EQ(quiet.err.find("sondrift: a.wav: "), std::string::npos) << quiet.err;
  EXPECT_EQ(ReadRecord(recordPath).at("text"), "complete");
  // Without a record to hold it, the summary is told as ever.
  const ProgramRun told = RunProgram(SondriftPath(), OnImage("b t1\n", {{"SONDRIFT_RUN_RECORD_ONLY", "yes"}}));
  EXPECT_EQ(told.exitStatus, 0) << told.err;
  EXPECT_NE(told.err.find("sondrift: b.wav: "), std::string::npos) << told.err;
  const ProgramRun refused = RunProgram(SondriftPath(), OnImage("c t1\n", {{"SONDRIFT_RUN_RECORD_ONLY", "no"}}));
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_EQ(refused.err, "sondrift: SONDRIFT_RUN_RECORD_ONLY: not yes: no\n");
}

TEST_F(RunRecordE2E, CarriesBlockCrcsOnlyWhenAskedAndRefusesAnotherValue) {
  const fs::path recordPath = work_ / "r";
  const ProgramRun without = RunProgram(SondriftPath(), OnImage("a t1\n", {{"SONDRIFT_RUN_RECORD", recordPath.string()}}));
  ASSERT_EQ(without.exitStatus, 0) << without.err;
  const Record r = ReadRecord(recordPath);
  EXPECT_EQ(r.at("audio"), "yes");
  EXPECT_FALSE(r.contains("data-bytes") || r.contains("block-crc32"));
  for (const std::string value : {"1", "no", "YES"}) {
    const ProgramRun run = RunProgram(
        SondriftPath(),
        OnImage("a t1\n", {{"SONDRIFT_RUN_RECORD", recordPath.string()}, {"SONDRIFT_RUN_RECORD_BLOCKS", value}}));
    EXPECT_EQ(run.exitStatus, 2) << value;
    EXPECT_EQ(run.out, "") << value;
    EXPECT_EQ(run.err, "sondrift: SONDRIFT_RUN_RECORD_BLOCKS: not yes: " + value + "\n") << value;
  }
}

TEST_F(RunRecordE2E, RefusesAPathThatCannotBeARegularFile) {
  fs::create_directory(work_ / "folder");
  for (const std::string& path : {(work_ / "folder").string(), std::string("/dev/null"),
                                  (work_ / "no-such-folder" / "r").string(), (work_ / "folder" / "r" / "s").string()}) {
    const ProgramRun run = RunProgram(SondriftPath(), OnImage("a t1\n", {{"SONDRIFT_RUN_RECORD", path}}));
    EXPECT_EQ(run.exitStatus, 2) << path;
    EXPECT_EQ(run.out, "") << path;
    EXPECT_TRUE(run.err.starts_with("sondrift: SONDRIFT_RUN_RECORD: " + path + ": ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(work_ / "a.wav")) << path;
  }
}

TEST_F(RunRecordE2E, RefusesAFolderThatTakesNoNewFileBeforeTheRun) {
  // As an ordinary user (nobody, when the tests run as root): a folder without write permission
  // would lose the record at the run's end, so it is refused at the start.
  if (!permissionsHold_) GTEST_SKIP() << "an ordinary user cannot run the build here";
  fs::create_directory(work_ / "locked");
  fs::permissions(work_ / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  ProgramOptions options = OnImage("a t1\n", {{"SONDRIFT_RUN_RECORD", (work_ / "locked" / "r").string()}});
  options.dropRoot = true;
  const ProgramRun run = RunProgram(SondriftPath(), options);
  if (run.exitStatus == 0 && !fs::exists(work_ / "locked" / "r")) GTEST_SKIP() << "permissions do not hold here";
  EXPECT_EQ(run.exitStatus, 2) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(": its folder takes no new file: "), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(work_ / "a.wav"));
}

TEST_F(RunRecordE2E, SondriftDiscTakesEachTracksPeakFromItsRecordAndLeavesNoRecordBehind) {
  // The records go in a private folder under TMPDIR, which is left empty, after a whole rip as
  // after one that SIGTERM ended; the log's peak is that of each track's audio as read.
  fs::create_directories(work_ / "tmp");
  fs::create_directories(work_ / "rip");
  ProgramOptions options;
  options.args = {Image()};
  options.env = {{"TMPDIR", (work_ / "tmp").string()}};
  options.workingDirectory = (work_ / "rip").string();
  const ProgramRun run = RunProgram(SondriftDiscPath(), options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(fs::is_empty(work_ / "tmp"));
  std::ifstream in(work_ / "rip" / "tracks.log");
  std::vector<std::string> peaks;
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("    peak: ")) peaks.push_back(line.substr(10));
  const std::int32_t starts[] = {0, 700, 1200, 2000};
  ASSERT_EQ(peaks.size(), 3u);
  for (std::size_t t = 0; t < 3; ++t) {
    const auto sectors = static_cast<std::uint32_t>(starts[t + 1] - starts[t]);
    const std::vector<std::uint8_t> audio = test_disc::SectorBytes(Plan(), starts[t], sectors);
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, "%.6f", PeakOf(audio, audio.size()) / 32768.0);
    EXPECT_EQ(peaks[t], fraction) << "track " << t + 1;
  }

  fs::create_directories(work_ / "ended");
  options.workingDirectory = (work_ / "ended").string();
  options.env["SONDRIFT_DRIVE_MODEL"] = "speed=4";
  options.actWhenOutputHas = "[1/3]";
  options.actionDelayMs = 500;
  options.action = [](RunningProgram& p) { kill(p.pid, SIGTERM); };
  const ProgramRun ended = RunProgram(SondriftDiscPath(), options);
  EXPECT_TRUE(ended.signal == SIGTERM || ended.exitStatus != 0) << ended.err;
  EXPECT_NE(ended.err.find("SIGTERM"), std::string::npos) << ended.err;
  EXPECT_TRUE(fs::is_empty(work_ / "tmp"));
}

}  // namespace
}  // namespace sondrift_tests
