// Rips that can be proven right, end to end: the checksums of the audio as read are the disc's
// own bytes (zlib's CRC-32, whipper's AccurateRip sums), joins in digital silence leave an exact
// drive's statistics at 0, and two rips whose first reads landed alike read alike whatever a
// jittery drive did in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/drive_model_log.h"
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

constexpr std::int64_t kSector = test_disc::kSectorBytes;

// Three tracks (starts 0, 700, 1200; lead-out 2000) with digital silence across joins of a
// 222-sector buffer's chunks: at 221 and 663 in track 1 (and its end), 921 and 1142 in track 2,
// 1421 and 1863 in track 3; ripped whole, at 884, 1105, 1989 too.
const test_disc::DiscPlan& SilentPlan() {
  static const test_disc::DiscPlan plan = [] {
    test_disc::DiscPlan p;
    p.tracks = {{700, 0}, {500, 0}, {800, 0}};
    p.silences = {{200, 30}, {650, 60}, {870, 300}, {1400, 30}, {1840, 160}};
    p.seed = 11;
    return p;
  }();
  return plan;
}

// The same tracks without silence, for a drive that wanders: in silence no join can tell how far
// the drive wandered.
const test_disc::DiscPlan& MusicPlan() {
  static const test_disc::DiscPlan plan = [] {
    test_disc::DiscPlan p = SilentPlan();
    p.silences.clear();
    return p;
  }();
  return plan;
}

// The text between "read CRC-32 " and the next ',' or ';' of a summary.
std::string ReadCrcOf(const std::string& summary) {
  const std::size_t at = summary.find("; read CRC-32 ");
  return at == std::string::npos ? "" : summary.substr(at + 14, 8);
}
std::string FileCrcOf(const std::string& summary) {
  const std::size_t at = summary.find(", CRC-32 ");
  return at == std::string::npos ? "" : summary.substr(at + 9, 8);
}

const char kExactStatistics[] =
    "Memory allocated for 222 sectors.\n       nOffMin : 0\n       nOffMax : 0\n       nRepMin : 0\n"
    "       nRepMax : 0\n";

// Runs on the music disc, and on the silent one beside it where a test names it.
class VerifiedRipE2E : public ImageSuite<MusicPlan> {
 protected:
  static void SetUpTestSuite() {
    ImageSuite::SetUpTestSuite();
    test_disc::WriteImage(SilentPlan(), Silent());
  }
  static std::string Silent() { return (Folder() / "silent.cue").string(); }
};

TEST_F(VerifiedRipE2E, SilenceAtTheJoinsReadsAsTheDiscsOwnBytes) {
  // Every track, and the whole disc: statistics all 0, the file the per-chunk conversion of the
  // disc's bytes cut where an exact drive cuts them, and the checksums of the audio as read those
  // of the image's bytes of the track (AccurateRip: the first, a middle and the last track).
  const test_disc::Layout layout = test_disc::LayoutOf(SilentPlan());
  struct Case {
    std::string answers;
    std::int32_t start, sectors;
    int track;  // 0: not one track
  } cases[] = {
      {"t1 t1", 0, 700, 1}, {"t2 t2", 700, 500, 2}, {"t3 t3", 1200, 800, 3}, {"all 0 2000", 0, 2000, 0},
  };
  for (const Case& c : cases) {
    const std::string name = c.answers.substr(0, c.answers.find(' '));
    const ProgramRun run = Sondrift(c.answers, {{"SONDRIFT_DRIVE", Silent()}});
    EXPECT_EQ(run.exitStatus, 0) << c.answers << ": " << run.err;
    EXPECT_TRUE(run.out.ends_with(kExactStatistics)) << c.answers << ":\n" << run.out;
    const WavFile wav = Wav(name + ".wav");
    ASSERT_TRUE(wav.bValid) << c.answers << ": " << wav.problem;
    EXPECT_TRUE(wav.data == ExactDriveRangeAudio(
                                [](std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) {
                                  test_disc::FillSectors(SilentPlan(), first, count, out);
                                },
                                c.start, static_cast<std::uint32_t>(c.sectors), 222))
        << c.answers;
    const std::vector<std::uint8_t> bytes =
        test_disc::StreamBytes(SilentPlan(), c.start * kSector, static_cast<std::size_t>(c.sectors * kSector));
    const std::string read = c.track ? TrackChecksumsText(bytes, c.track, 3) : ReadChecksumsText(bytes, std::nullopt);
    EXPECT_NE(LastLine(run.err).find(", CRC-32 " + Crc32Text(wav.data) + read + "; complete"), std::string::npos)
        << c.answers << ": " << run.err;
  }
  EXPECT_EQ(layout.leadOut, 2000);
}

// The displacements of the first and the last read a drive model's log holds.
struct Landing {
  long long first = 0, last = 0;
};
Landing LandingOf(const fs::path& log) {
  const std::vector<LoggedRead> reads = ReadDriveModelLog(log);
  if (reads.empty()) return {};
  return {reads.front().displacement, reads.back().displacement};
}

TEST_F(VerifiedRipE2E, RipsWhoseFirstReadsLandAlikeReadAlike) {
  // Track 2 on drives that wander by up to 25 frames a read, one seed each. The audio as read is
  // the disc's stream from where the first read landed, the track's length of it, whatever the
  // reads between did; a last read that lands later than the first leaves the stream that much
  // short, so only rips whose last read landed no later count. Rips whose first reads landed
  // alike then have one read CRC, although their files differ where the chunks were cut.
  std::map<long long, std::vector<std::string>> readCrcsByLanding;
  std::vector<std::string> fileCrcs;
  for (int seed = 1; seed <= 30; ++seed) {
    const fs::path log = work_ / ("reads." + std::to_string(seed) + ".log");
    const ProgramRun run =
        Sondrift("song t2", {{"SONDRIFT_DRIVE_MODEL", "jitter=100,seed=" + std::to_string(seed) + ",log=" + log.string()}});
    ASSERT_EQ(run.exitStatus, 0) << seed << ": " << run.err;
    const Landing landing = LandingOf(log);
    if (landing.last > landing.first) continue;
    const std::string summary = LastLine(run.err);
    const std::vector<std::uint8_t> stream = test_disc::StreamBytes(MusicPlan(), 700 * kSector - landing.first, 500 * kSector);
    EXPECT_EQ(ReadCrcOf(summary), Crc32Text(stream)) << "seed " << seed << ": " << summary;
    readCrcsByLanding[landing.first].push_back(ReadCrcOf(summary));
    fileCrcs.push_back(FileCrcOf(summary));
  }
  int nPairs = 0;
  for (const auto& [first, crcs] : readCrcsByLanding) {
    for (const std::string& crc : crcs) EXPECT_EQ(crc, crcs.front()) << "first read displaced by " << first;
    nPairs += static_cast<int>(crcs.size()) - 1;
  }
  EXPECT_GT(nPairs, 0) << "no two seeds whose first reads landed alike";
  std::sort(fileCrcs.begin(), fileCrcs.end());
  EXPECT_GT(std::unique(fileCrcs.begin(), fileCrcs.end()) - fileCrcs.begin(),
            static_cast<std::ptrdiff_t>(readCrcsByLanding.size()))
      << "the files do not show where the chunks were cut";
}

TEST_F(VerifiedRipE2E, AScratchThatReadsWrongShowsInTheReadCrcOnly) {
  // Sectors 800-805 of track 2 garbled by a drive without C2 pointers: the rip completes (exit 0, the same length), but its read
  // CRC and AccurateRip sums are not the disc's, and two reads of the scratch disagree.
  const ProgramRun exact = Sondrift("exact t2");
  ASSERT_EQ(exact.exitStatus, 0) << exact.err;
  std::vector<std::string> reads;
  for (const char* seed : {"1", "2"}) {
    const ProgramRun run = Sondrift(std::string("song") + seed + " t2",
                                    {{"SONDRIFT_DRIVE_MODEL", std::string("garble=800-805,c2=none,seed=") + seed}});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::string summary = LastLine(run.err);
    EXPECT_NE(summary.find("500 sectors (00:06.50) of audio"), std::string::npos) << summary;
    EXPECT_TRUE(summary.ends_with("; complete")) << summary;
    EXPECT_NE(ReadCrcOf(summary), ReadCrcOf(LastLine(exact.err))) << summary;
    EXPECT_NE(summary.substr(summary.find("AccurateRip")), LastLine(exact.err).substr(LastLine(exact.err).find("AccurateRip")));
    reads.push_back(ReadCrcOf(summary));
  }
  EXPECT_NE(reads[0], reads[1]);
  // With honest C2 pointers the garbled sectors are read again until their bytes settle: exact.
  const ProgramRun settled = Sondrift("settled t2", {{"SONDRIFT_DRIVE_MODEL", "garble=800-805"}});
  EXPECT_EQ(settled.exitStatus, 0) << settled.err;
  EXPECT_EQ(ReadCrcOf(LastLine(settled.err)), ReadCrcOf(LastLine(exact.err))) << settled.err;
}

TEST_F(VerifiedRipE2E, TheReadOffsetReachesEveryRunOfTheWholeDiscTool) {
  // sondrift-disc hands SONDRIFT_READ_OFFSET to every run: each track is read from 30 samples
  // before its start (zeros before the disc), and an offset out of range stops it at once.
  ProgramOptions options;
  options.env = {{"SONDRIFT_DRIVE", Image()}, {"SONDRIFT_READ_OFFSET", "-30"}};
  options.args = {Image()};
  options.workingDirectory = work_.string();
  const ProgramRun run = RunProgram(SondriftDiscPath(), options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const std::int32_t starts[] = {0, 700, 1200, 2000};
  for (int t = 0; t < 3; ++t) {
    const std::vector<std::uint8_t> stream =
        test_disc::StreamBytes(MusicPlan(), starts[t] * kSector - 120, static_cast<std::size_t>((starts[t + 1] - starts[t]) * kSector));
    const std::string name = "TRACK0" + std::to_string(t + 1) + ".wav: ";
    EXPECT_NE(run.err.find(name), std::string::npos) << run.err;
    EXPECT_EQ(ReadCrcOf(run.err.substr(run.err.find(name))), Crc32Text(stream)) << name << run.err;
  }

  options.env["SONDRIFT_READ_OFFSET"] = "+5881";
  fs::create_directories(work_ / "refused");
  options.workingDirectory = (work_ / "refused").string();
  const ProgramRun refused = RunProgram(SondriftDiscPath(), options);
  EXPECT_EQ(refused.exitStatus, 2) << refused.err;
  EXPECT_NE(refused.err.find("SONDRIFT_READ_OFFSET: '+5881'"), std::string::npos) << refused.err;
  EXPECT_TRUE(fs::is_empty(work_ / "refused"));
}

}  // namespace
}  // namespace sondrift_tests
