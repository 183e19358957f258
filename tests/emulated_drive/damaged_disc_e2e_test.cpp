// sondrift-disc on a damaged disc through the emulated drive (the libcdio drive backend, its
// commands joined and its starts proven): each sector that never reads costs that sector alone,
// silence in the track and named in tracks.log, and the sectors around it are read as the disc
// holds them; a sector that reads after retries, or whose C2 pointers flag garbled bytes, is exact
// and named as recovered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/image_folder.h"
#include "tests/support/read_checksums_reference.h"
#include "tests/support/run_program.h"
#include "tests/support/wav_file.h"
#include "tests/test_disc.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

// Tracks of 2000, 2250 and 1500 sectors: they start at 0, 2000 and 4250; the lead-out at 5750.
const test_disc::DiscPlan& Plan() {
  static const test_disc::DiscPlan plan{{{2000, 0}, {2250, 0}, {1500, 0}}, "", {}, 7};
  return plan;
}
constexpr std::int32_t kStarts[] = {0, 2000, 4250, 5750};

// The entries of the log's disc-wide "suspicious positions:" list, each as "TRACK KIND SECTORS".
std::set<std::string> SuspiciousPositions(const std::string& log) {
  std::set<std::string> found;
  std::istringstream in(log.substr(std::min(log.size(), log.find("\nsuspicious positions:"))));
  std::string line;
  std::getline(in, line);
  std::getline(in, line);  // the list's own line
  while (std::getline(in, line) && line.starts_with("  - {track: ")) {
    const auto field = [&](const std::string& key) {
      const std::size_t at = line.find(key + ": ");
      if (at == std::string::npos) return std::string();
      std::string value = line.substr(at + key.size() + 2);
      value = value.substr(0, value.find_first_of(",}"));
      value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
      return value;
    };
    found.insert(field("track") + " " + field("kind") + " " + field("sectors"));
  }
  return found;
}

class DamagedDiscE2E : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(dir_ / "sr0").close(); }

  // sondrift-disc ripping every track as 44.1 kHz WAV files into `folder`, on the emulated drive
  // set up by `knobs`.
  ProgramRun RipDisc(const std::string& knobs, const fs::path& folder, std::vector<std::string> args = {}) const {
    fs::create_directories(folder);
    ProgramOptions options;
    options.env["LD_PRELOAD"] = EMULATED_DRIVE_LIBRARY;
    options.env["EMULATED_DRIVE"] =
        "image=" + dir_.image() + ",node=" + (dir_ / "sr0").string() + ",log=" + (folder / "drive.log").string() + "," + knobs;
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    options.workingDirectory = folder.string();
    args.insert(args.end(), {"--format", "wav", (dir_ / "sr0").string()});
    options.args = std::move(args);
    return RunProgram(SondriftDiscPath(), options);
  }

  const ImageFolder dir_{Plan(), "sondrift-damaged"};
};

TEST_F(DamagedDiscE2E, ASectorThatNeverReadsCostsThatSectorAloneAndIsNamed) {
  struct Case {
    const char* knobs;
    std::vector<std::int32_t> silent;  // sectors that are silence in the files
    std::set<std::string> positions;   // tracks.log's suspicious positions
    int exitStatus;
  };
  const Case cases[] = {
      {"error=2500-2502", {2500, 2501, 2502}, {"2 unreadable 2500-2502"}, 1},
      {"error=200,error=2500,error=3000", {200, 2500, 3000}, {"1 unreadable 200", "2 unreadable 2500", "2 unreadable 3000"}, 1},
      {"error=2500,error=2502", {2500, 2502}, {"2 unreadable 2500", "2 unreadable 2502"}, 1},
      {"error=1999,error=2000", {1999, 2000}, {"1 unreadable 1999", "2 unreadable 2000"}, 1},
      {"error=2500-2502,max=16", {2500, 2501, 2502}, {"2 unreadable 2500-2502"}, 1},
      {"error=2500:11", {}, {"2 recovered 2500"}, 0},
      {"error=2500:11,error=2501", {2501}, {"2 recovered 2500", "2 unreadable 2501"}, 1},
      // A drive that wanders on every command: the retried sector and the range after it exact;
      // the sectors before it whose reads the displacement carried into it recovered too.
      {"error=2500:11,jitter=8", {}, {"2 recovered 2498-2500"}, 0},
      {"error=2500:11,jitter=250,seed=3", {}, {"2 recovered 2499-2500"}, 0},
      // Garbled anew on every read, without an error: the sectors the C2 pointers flag (honest,
      // or at other bytes of them) are read again until their bytes settle, past a cache too.
      {"garble=2500-2502", {}, {"2 recovered 2500-2502"}, 0},
      {"garble=2500-2502,c2=wrong", {}, {"2 recovered 2500-2502"}, 0},
      {"garble=2500-2502,cache=1000", {}, {"2 recovered 2500-2502"}, 0},
      {"garble=1999-2000,max=16", {}, {"1 recovered 1999", "2 recovered 2000"}, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path folder = dir_ / ("rip" + std::to_string(n++));
    const ProgramRun run = RipDisc(c.knobs, folder);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.knobs << ": " << run.err;
    const std::string log = FileBytes(folder / "tracks.log");
    EXPECT_EQ(SuspiciousPositions(log), c.positions) << c.knobs << "\n" << log;
    for (int t = 1; t <= 3; ++t) {
      const std::int32_t first = kStarts[t - 1], count = kStarts[t] - first;
      std::vector<std::uint8_t> expected = test_disc::SectorBytes(Plan(), first, static_cast<std::uint32_t>(count));
      for (const std::int32_t s : c.silent)
        if (s >= first && s < first + count)
          std::fill_n(expected.begin() + (s - first) * test_disc::kSectorBytes, test_disc::kSectorBytes, 0);
      const WavFile wav = ReadWavFile((folder / ("TRACK0" + std::to_string(t) + ".wav")).string());
      ASSERT_TRUE(wav.bValid) << c.knobs << " t" << t << ": " << wav.problem;
      EXPECT_TRUE(wav.data == expected) << c.knobs << " t" << t << ": not the disc's audio with exactly those sectors silent";
    }
  }
}

// Sectors of `track` in the log's suspicious positions ("F-L" or "F" each), of kind `only`, or
// of any kind where it is empty.
std::set<std::int32_t> ListedSectors(const std::set<std::string>& positions, int track, const std::string& only = "") {
  std::set<std::int32_t> sectors;
  for (const std::string& p : positions) {
    int t = 0;
    long first = 0, last = -1;
    char kind[32] = {};
    const int n = std::sscanf(p.c_str(), "%d %31s %ld-%ld", &t, kind, &first, &last);
    if (n < 3 || t != track || (!only.empty() && only != kind)) continue;
    for (long s = first; s <= (n == 4 ? last : first); ++s) sectors.insert(static_cast<std::int32_t>(s));
  }
  return sectors;
}

TEST_F(DamagedDiscE2E, AfterASectorThatNeverReadsOnAWanderingDriveEveryWrongSectorIsListed) {
  // Reads that reach the bad sector fail, so the reads after it that come back are those the
  // drive displaced away from it. The audio after the damage stays where the disc has it: every
  // sector of the track that is not the image's is listed, the bad ones as unreadable, and no
  // listed sector lies far from the damage.
  struct Case {
    const char* knobs;
    std::int32_t bad, lastBad;
  };
  const Case cases[] = {
      {"error=2500,jitter=8,seed=1", 2500, 2500},       {"error=2500,jitter=8,seed=2", 2500, 2500},
      {"error=2500,jitter=250,seed=1", 2500, 2500},     {"error=2500,jitter=250,seed=2", 2500, 2500},
      {"error=2500-2502,jitter=8,seed=1", 2500, 2502},  {"error=2500-2502,jitter=8,seed=2", 2500, 2502},
      {"error=2500-2502,jitter=250,seed=1", 2500, 2502}, {"error=2500-2502,jitter=250,seed=2", 2500, 2502},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path folder = dir_ / ("wander" + std::to_string(n++));
    const ProgramRun run = RipDisc(c.knobs, folder);
    EXPECT_EQ(run.exitStatus, 1) << c.knobs << ": " << run.err;
    const std::string log = FileBytes(folder / "tracks.log");
    const std::set<std::string> positions = SuspiciousPositions(log);
    const std::set<std::int32_t> unreadable = ListedSectors(positions, 2, "unreadable");
    for (std::int32_t s = c.bad; s <= c.lastBad; ++s) EXPECT_EQ(unreadable.count(s), 1u) << c.knobs << ": " << s << "\n" << log;
    const std::set<std::int32_t> listed = ListedSectors(positions, 2);
    for (const std::int32_t s : listed) EXPECT_TRUE(s >= c.bad - 3 && s <= c.lastBad + 3) << c.knobs << ": listed " << s;
    const std::vector<std::uint8_t> image = test_disc::SectorBytes(Plan(), 2000, 2250);
    const WavFile wav = ReadWavFile((folder / "TRACK02.wav").string());
    ASSERT_TRUE(wav.bValid) << c.knobs << ": " << wav.problem;
    ASSERT_EQ(wav.data.size(), image.size()) << c.knobs;
    std::vector<std::int32_t> unlisted;  // sectors that differ from the image and are not listed
    for (std::int32_t s = 2000; s < 2250 + 2000; ++s) {
      const auto at = static_cast<std::ptrdiff_t>(s - 2000) * test_disc::kSectorBytes;
      const bool same = std::equal(image.begin() + at, image.begin() + at + test_disc::kSectorBytes, wav.data.begin() + at);
      if (!same && !listed.count(s)) unlisted.push_back(s);
    }
    EXPECT_TRUE(unlisted.empty()) << c.knobs << ": " << unlisted.size() << " sectors differ unlisted, from " << (unlisted.empty() ? 0 : unlisted.front());
  }
}

// The drive's READ CD commands that reached sector `lsn`.
int ReadsOf(const fs::path& log, long lsn) {
  int reads = 0;
  std::istringstream in(FileBytes(log));
  for (std::string line; std::getline(in, line);) {
    long first = 0, count = 0;
    if (std::sscanf(line.c_str(), "READ CD %ld %ld:", &first, &count) == 2 && first <= lsn && lsn < first + count) ++reads;
  }
  return reads;
}

TEST_F(DamagedDiscE2E, AGarbleThatDiffersPerReadIsSettledUnderTestReadingOnlyAroundIt) {
  // Test and copy of track 2 differ around 2500-2502: the third read takes every other sector
  // from the copy the two agreed on and reads again only the sectors around the garble, until
  // two reads agree on each of them. The track is exact and verified.
  const fs::path folder = dir_ / "garbled";
  const ProgramRun run = RipDisc("garble=2500-2502,c2=none", folder, {"--test"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const std::string log = FileBytes(folder / "tracks.log");
  const std::vector<std::uint8_t> exact = test_disc::SectorBytes(Plan(), 2000, 2250);
  EXPECT_NE(log.find("copy CRC: \"" + Crc32Text(exact) + "\""), std::string::npos) << log;
  EXPECT_NE(log.find("status: \"verified in 3 reads (every sector agrees)\""), std::string::npos) << log;
  const WavFile wav = ReadWavFile((folder / "TRACK02.wav").string());
  EXPECT_TRUE(wav.data == exact);
  // Sectors far from the garble were read by the test and the copy, and not again (the reads
  // elsewhere between the re-reads start at the disc's first sector and stay far below them).
  for (const long far : {3500L, 4200L}) {
    EXPECT_EQ(ReadsOf(folder / "drive.log", far), 2) << "sector " << far;
  }
}

}  // namespace
}  // namespace sondrift_tests
