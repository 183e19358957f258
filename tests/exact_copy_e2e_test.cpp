// The exact copy (SONDRIFT_EXACT_COPY) end to end: a FLAC or 44.1 kHz WAV copy of every track of
// generated discs and of the public images decodes (flac -d, which also checks its MD5
// signature; flac -t) to exactly the audio as read, whose CRC-32 the summary gives; a read offset
// gives zeros where it reaches outside the disc; standard output and the 32 kHz WAV are the same
// with a copy as without; in every ending the copy and the WAV follow one table; a name that
// cannot be a copy is refused at the start.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/image_suite.h"
#include "tests/support/program_lookup.h"
#include "tests/support/read_checksums_reference.h"
#include "tests/support/run_program.h"
#include "tests/test_disc.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

// Tracks start at 0, 150 (after a 75-sector pregap) and 1000; the lead-out at 1600.
const test_disc::DiscPlan& Plan() {
  static const test_disc::DiscPlan plan{{{75, 0}, {850, 75}, {600, 0}}, "", {}, 31};
  return plan;
}

// The audio of a copy, as an independent reader finds it: flac's own decoder for FLAC (after
// flac -t), the data chunk behind a 44.1 kHz 16-bit stereo header for a WAV. Empty with a test
// failure when the file is not such a copy.
std::vector<std::uint8_t> CopyAudio(const fs::path& path) {
  if (path.extension() == ".wav") {
    const std::vector<std::uint8_t> bytes = FileByteVector(path);
    const auto le = [&](std::size_t at, int n) {
      std::uint32_t v = 0;
      for (int i = n - 1; i >= 0; --i) v = v << 8 | bytes[at + i];
      return v;
    };
    if (bytes.size() < 44 || le(22, 2) != 2 || le(24, 4) != 44100 || le(34, 2) != 16 || le(40, 4) != bytes.size() - 44) {
      ADD_FAILURE() << path << " is no whole 44.1 kHz 16-bit stereo WAV";
      return {};
    }
    return {bytes.begin() + 44, bytes.end()};
  }
  const std::string flac = FindOnPath("flac");
  if (flac.empty()) {
    ADD_FAILURE() << "flac is not installed";
    return {};
  }
  const ProgramRun test = RunProgram(flac, {.args = {"-t", "-s", path.string()}});
  EXPECT_EQ(test.exitStatus, 0) << path << ": " << test.err;
  const ProgramRun decoded = RunProgram(flac, {.args = {"-d", "-s", "-c", "--force-raw-format", "--endian=little",
                                                        "--sign=signed", path.string()}});
  EXPECT_EQ(decoded.exitStatus, 0) << path << ": " << decoded.err;
  return {decoded.out.begin(), decoded.out.end()};
}

// The summary's read CRC-32 ("" when it has none).
std::string ReadCrcOf(const std::string& err) {
  static const std::regex kCrc("; read CRC-32 ([0-9a-f]{8})");
  std::smatch m;
  return std::regex_search(err, m, kCrc) ? m[1].str() : "";
}

using Record = std::map<std::string, std::string>;

Record ReadRecord(const fs::path& path) {
  Record record;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (const std::size_t eq = line.find('='); eq != std::string::npos) record[line.substr(0, eq)] = line.substr(eq + 1);
  return record;
}

class ExactCopyE2E : public ImageSuite<Plan> {};

TEST_F(ExactCopyE2E, EveryTracksCopyIsTheAudioAsReadAndChangesNothingElse) {
  const test_disc::Layout layout = test_disc::LayoutOf(Plan());
  for (int track = 1; track <= 3; ++track) {
    const std::string answers = "plain t" + std::to_string(track);
    const ProgramRun plain = Sondrift(answers);
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    const std::int32_t start = layout.trackStarts[track - 1];
    const std::int32_t end = track < 3 ? layout.trackStarts[track] : layout.leadOut;  // the next pregap too
    const std::vector<std::uint8_t> disc = test_disc::SectorBytes(Plan(), start, static_cast<std::uint32_t>(end - start));
    for (const char* name : {"copy.flac", "copy.wav"}) {
      const std::string what = std::string(name) + " of track " + std::to_string(track);
      const ProgramRun run = Sondrift("song t" + std::to_string(track), {{"SONDRIFT_EXACT_COPY", name}});
      ASSERT_EQ(run.exitStatus, 0) << what << ": " << run.err;
      EXPECT_EQ(run.out, plain.out) << what;
      EXPECT_EQ(FileBytes(work_ / "song.wav"), FileBytes(work_ / "plain.wav")) << what;
      const std::vector<std::uint8_t> audio = CopyAudio(work_ / name);
      EXPECT_TRUE(audio == disc) << what << ": " << audio.size() << " bytes, the track " << disc.size();
      EXPECT_EQ(Crc32Text(audio), ReadCrcOf(run.err)) << what << ": " << run.err;
      EXPECT_NE(run.err.find("; exact copy " + std::string(name) + ": " + std::to_string(disc.size()) +
                             " bytes as read; complete"),
                std::string::npos)
          << run.err;
    }
  }
}

// A read offset of N takes the disc's stream from sample N on: zeros where that lies outside the
// disc (before its start for a negative N, past its lead-out for a positive one).
TEST_F(ExactCopyE2E, AReadOffsetGivesZerosWhereItReachesOutsideTheDisc) {
  const test_disc::Layout layout = test_disc::LayoutOf(Plan());
  for (const int offset : {-667, 667}) {
    const ProgramRun run = Sondrift("song 0 " + std::to_string(layout.leadOut),
                                    {{"SONDRIFT_EXACT_COPY", "copy.flac"}, {"SONDRIFT_READ_OFFSET", std::to_string(offset)}});
    ASSERT_EQ(run.exitStatus, 0) << offset << ": " << run.err;
    const std::size_t bytes = static_cast<std::size_t>(layout.leadOut) * 2352;
    const std::vector<std::uint8_t> expected = test_disc::StreamBytes(Plan(), std::int64_t{offset} * 4, bytes);
    const std::vector<std::uint8_t> audio = CopyAudio(work_ / "copy.flac");
    EXPECT_TRUE(audio == expected) << offset;
    const std::size_t zeros = 667 * 4;
    const std::vector<std::uint8_t> silence(zeros, 0);
    ASSERT_EQ(audio.size(), bytes) << offset;
    const auto outside = offset < 0 ? audio.begin() : audio.end() - static_cast<std::ptrdiff_t>(zeros);
    EXPECT_TRUE(std::equal(silence.begin(), silence.end(), outside)) << offset;
    EXPECT_EQ(Crc32Text(audio), ReadCrcOf(run.err)) << offset << ": " << run.err;
  }
}

TEST_F(ExactCopyE2E, ANameThatCannotBeACopyIsRefusedAtTheStart) {
  fs::create_directories(work_ / "folder.flac");
  const struct {
    const char* value;
    const char* reason;
  } cases[] = {
      {"copy.mp3", "SONDRIFT_EXACT_COPY: copy.mp3: the name must end in .flac or .wav"},
      {"copy", "SONDRIFT_EXACT_COPY: copy: the name must end in .flac or .wav"},
      {"folder.flac", "SONDRIFT_EXACT_COPY: folder.flac: not a regular file"},
      {"none/copy.wav", "SONDRIFT_EXACT_COPY: none/copy.wav: its folder: No such file or directory"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = Sondrift("song t1", {{"SONDRIFT_EXACT_COPY", c.value}});
    EXPECT_EQ(run.exitStatus, 2) << c.value;
    EXPECT_EQ(run.out, "") << c.value;
    EXPECT_EQ(run.err, std::string("sondrift: ") + c.reason + "\n") << c.value;
  }
  EXPECT_EQ(Listing(work_), std::vector<std::string>{"folder.flac"});
}

class ExactCopyAsUser : public OrdinaryUserImageSuite<Plan> {};

// A copy that cannot be created stops the run before its first read, as the WAV's own would;
// the earlier copy stays and the summary names it.
TEST_F(ExactCopyAsUser, ACopyThatCannotBeCreatedStopsTheRunBeforeItReads) {
  if (!permissionsHold_) GTEST_SKIP() << "no run as another user here";
  sondrift_tests::WriteFileBytes(work_ / "ro.flac", "earlier");
  fs::permissions(work_ / "ro.flac", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ProgramOptions options = OnImage("song t1", {{"SONDRIFT_EXACT_COPY", "ro.flac"}});
  options.dropRoot = true;
  const ProgramRun run = RunProgram(SondriftPath(), options);
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_NE(run.err.find("Cannot create ro.flac."), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("; exact copy ro.flac left as it was; cannot create the file: ro.flac: Permission denied"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(FileBytes(work_ / "ro.flac"), "earlier");
  EXPECT_EQ(Listing(work_), (std::vector<std::string>{"ro.flac", "song.wav"}));  // the WAV, header only
}

TEST(ExactCopyReadme, TheSampleSummaryIsWhatTheProgramPrints) {
  const fs::path work = fs::temp_directory_path() / ("sondrift-exact-copy-readme-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const ProgramRun run = RunSondrift("demo", "song t3", work, {.env = {{"SONDRIFT_EXACT_COPY", "song.flac"}}});
  const std::string last = run.err.substr(run.err.rfind("sondrift: "));
  EXPECT_NE(FileBytes(fs::path(SONDRIFT_SOURCE_DIR) / "README.md").find(">/dev/null\n" + last), std::string::npos) << last;
  EXPECT_EQ(Crc32Text(CopyAudio(work / "song.flac")), "614ace5f");
  fs::remove_all(work);
}

// The public images' audio tracks, each ripped with a FLAC copy: the copy decodes to the audio
// whose CRC-32 the run gives.
TEST(ExactCopyOfPublicImages, EveryAudioTracksCopyDecodesToTheAudioAsRead) {
  const fs::path testdata = fs::path(SONDRIFT_TESTDATA);
  if (!fs::exists(testdata)) GTEST_SKIP() << "no public images at " << testdata;
  const fs::path work = fs::temp_directory_path() / ("sondrift-exact-copy-" + std::to_string(::getpid()));
  fs::create_directories(work);
  int tracks = 0;
  for (const char* name : {"libcdio/cdda.cue", "libcdio/cdda_4_5.cue", "libcdio/p1.cue", "paranoia/hidden-track.cue",
                           "paranoia/cd-extra.cue", "paranoia/mixed-mode-cd.cue"}) {
    const fs::path image = testdata / name;
    if (!fs::exists(image)) continue;
    const ProgramRun info = RunProgram(SondriftDiscPath(), {.args = {"--info", image.string()}});
    ASSERT_EQ(info.exitStatus, 0) << name << ": " << info.err;
    static const std::regex kAudioTrack(R"(\ntrack (\d\d)  audio )");
    for (std::sregex_iterator it(info.out.begin(), info.out.end(), kAudioTrack), end; it != end; ++it) {
      const std::string track = std::to_string(std::stoi((*it)[1].str()));
      const std::string what = std::string(name) + " track " + track;
      const ProgramRun run =
          RunSondrift(image.string(), "song t" + track, work, {.env = {{"SONDRIFT_EXACT_COPY", "copy.flac"}}});
      ASSERT_EQ(run.exitStatus, 0) << what << ": " << run.err;
      const std::vector<std::uint8_t> audio = CopyAudio(work / "copy.flac");
      EXPECT_FALSE(audio.empty()) << what;
      EXPECT_EQ(Crc32Text(audio), ReadCrcOf(run.err)) << what << ": " << run.err;
      ++tracks;
    }
  }
  fs::remove_all(work);
  EXPECT_GT(tracks, 0);
}

// How each ending leaves the WAV and the copy over an earlier complete rip of both: the same
// table for both files.
enum class Left {
  kPartialBeside,   // the earlier file stays; the run's audio is at NAME.partial.*
  kTemporaryLeft,   // the earlier file stays; the run's temporary file is left (a killed run)
};

struct Ending {
  const char* name;
  const char* copy;   // SONDRIFT_EXACT_COPY
  const char* model;  // SONDRIFT_DRIVE_MODEL
  bool interrupt;     // Ctrl-C once the run is under way
  int signal;         // sent once the run is under way
  long fileSizeLimit;
  int status;
  Left left;
  const char* summary;  // in the summary line
};

void PrintTo(const Ending& c, std::ostream* os) { *os << c.name; }

// Tracks start at 0 and 3000; the lead-out at 4500.
const test_disc::DiscPlan& EndingsPlan() {
  static const test_disc::DiscPlan plan{{{3000, 0}, {1500, 0}}, "", {}, 11};
  return plan;
}

class ExactCopyEndings : public ImageSuite<EndingsPlan>, public ::testing::WithParamInterface<Ending> {};

std::string PartialOf(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return name.substr(0, dot) + ".partial" + name.substr(dot);
}

TEST_P(ExactCopyEndings, LeaveTheWavAndTheCopyByOneTable) {
  const Ending& c = GetParam();
  const std::map<std::string, std::string> env{{"SONDRIFT_EXACT_COPY", c.copy},
                                               {"SONDRIFT_RUN_RECORD", (work_ / "record").string()}};
  const ProgramRun earlier = Sondrift("song t1", env);
  ASSERT_EQ(earlier.exitStatus, 0) << earlier.err;
  const std::string earlierWav = FileBytes(work_ / "song.wav"), earlierCopy = FileBytes(work_ / c.copy);
  ProgramOptions options = OnImage("song t1", env);
  options.fileSizeLimit = c.fileSizeLimit;
  if (*c.model) options.env["SONDRIFT_DRIVE_MODEL"] = c.model;
  if (c.interrupt) {
    options.interruptWhenOutputHas = "reading...";
    options.interruptDelayMs = 300;
  }
  if (c.signal != 0) {
    options.actWhenOutputHas = "reading...";
    options.actionDelayMs = 300;
    const int signal = c.signal;
    options.action = [signal](RunningProgram& running) { ::kill(running.pid, signal); };
  }
  const ProgramRun run = RunProgram(SondriftPath(), options);
  EXPECT_EQ(run.exitStatus, c.status) << run.err;
  EXPECT_EQ(run.signal, c.status == -1 ? c.signal : 0) << run.err;
  // Neither earlier file is lost to the incomplete run.
  EXPECT_EQ(FileBytes(work_ / "song.wav"), earlierWav);
  EXPECT_EQ(FileBytes(work_ / c.copy), earlierCopy);
  std::vector<std::string> names = Listing(work_);
  if (c.left == Left::kTemporaryLeft) {
    // Killed: each file's temporary one stays, and nothing else is new.
    int temporaries = 0;
    for (const std::string& name : names)
      temporaries += name.starts_with("song.wav.sondrift-") || name.starts_with(std::string(c.copy) + ".sondrift-");
    EXPECT_EQ(temporaries, 2) << ::testing::PrintToString(names);
    EXPECT_EQ(names.size(), 5u) << ::testing::PrintToString(names);  // with the earlier record
    return;
  }
  EXPECT_NE(run.err.find(c.summary), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("; exact copy " + PartialOf(c.copy) + ": "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(", " + std::string(c.copy) + " is left as it was; "), std::string::npos) << run.err;
  std::vector<std::string> expected{c.copy, PartialOf(c.copy), "record", "song.partial.wav", "song.wav"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  // The partial copy holds exactly the audio the read CRC covers, and the record says so.
  const std::vector<std::uint8_t> audio = CopyAudio(work_ / PartialOf(c.copy));
  EXPECT_FALSE(audio.empty());
  EXPECT_EQ(Crc32Text(audio), ReadCrcOf(run.err)) << run.err;
  const Record record = ReadRecord(work_ / "record");
  EXPECT_EQ(fs::path(record.at("copy-partial")).filename(), PartialOf(c.copy));
  EXPECT_EQ(record.at("copy-audio"), "yes");
  EXPECT_EQ(record.at("copy-bytes"), std::to_string(audio.size()));
  EXPECT_EQ(record.at("read-bytes"), std::to_string(audio.size()));
}

INSTANTIATE_TEST_SUITE_P(
    ExactCopyE2E, ExactCopyEndings,
    ::testing::Values(
        Ending{"Cancel", "song.flac", "speed=4", true, 0, -1, 3, Left::kPartialBeside, "cancelled at sector "},
        Ending{"ReadFault", "song.flac", "error=1000", false, 0, -1, 1, Left::kPartialBeside,
               "stopped at sector 884: Read fault."},
        Ending{"Sigterm", "song.flac", "speed=4", false, SIGTERM, -1, -1, Left::kPartialBeside,
               "ended by SIGTERM at sector "},
        // A file size limit fills the copy's disk first for a 44.1 kHz WAV copy (more bytes a second
        // than the 32 kHz WAV: at sector 850, the WAV's at 1172, chunks of a few hundred sectors
        // apart), the WAV's first for a FLAC copy (fewer bytes, and each chunk goes to the WAV
        // first).
        Ending{"CopysDiskFillsFirst", "copy.wav", "", false, 0, 2000000, 1, Left::kPartialBeside,
               ": the file took no more: copy.wav: File too large"},
        Ending{"WavsDiskFillsFirst", "song.flac", "", false, 0, 2000000, 1, Left::kPartialBeside,
               ": the file took no more: File too large"},
        Ending{"Sigkill", "song.flac", "speed=4", false, SIGKILL, -1, -1, Left::kTemporaryLeft, ""}),
    [](const ::testing::TestParamInfo<Ending>& info) { return info.param.name; });

}  // namespace
}  // namespace sondrift_tests
