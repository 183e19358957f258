// What an extraction writes, checked end to end against the drive model's own record of every
// raw read: whatever displacements, slips and failed sends a drive shows, as long as the overlap
// alignment can follow them, the WAV is the per-chunk 32 kHz conversion of the disc's continuous
// byte stream from where the first read began, cut exactly where the alignment joined the chunks.
//
// The reads are reconstructed from the log (one line per raw read: first sector, count,
// displacement in bytes, status). A read of sectors [f, f + c) displaced by e delivers disc bytes
// [f x 2352 - e, (f + c) x 2352 - e). A chunk takes n - 1 new sectors, or the k that are left
// of the range when fewer remain. The first chunk's read (its new sectors alone) starts the stream;
// every later chunk's carry window is the last 128 bytes before where the previous chunk's data
// ended (prevEnd), and an attempt that starts at disc byte s finds it exactly when its offset
// prevEnd - s - 2352 lies in -2220..2476 and within the bytes the attempt read (a short chunk's
// read may end before the search does): the test audio repeats no 128-byte window, so the
// window is found where it lies and nowhere else. The matched attempt contributes the stream
// from prevEnd to its own end.
//
// Attempts of a chunk at position P read from P - 1 + d for d = 0, -1, +1, +2, -2, -3, +3, +4; the
// next chunk's first read is at P + d + k - 1 after a match at d (k = n - 1 for a whole chunk). By position alone the two differ
// except for n = 7 after d = -3 (both at P + 2); the offset test above decides, and the log must
// then show the predicted sector of every read, in order, and nothing more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/drive_model_log.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_folder.h"
#include "tests/support/reference_audio.h"
#include "tests/support/run_program.h"
#include "tests/support/wav_file.h"
#include "tests/test_disc.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kSector = test_disc::kSectorBytes;
constexpr std::int64_t kLowestOffset = -2220;
constexpr std::int64_t kHighestOffset = 2476;
constexpr int kAttemptOrder[] = {0, -1, 1, 2, -2, -3, 3, 4};

// What the program printed after the extraction.
struct Result {
  long sectors = -1;
  long offMin = 0, offMax = 0, repMin = 0, repMax = 0;
};

Result ParseResult(const std::string& out) {
  Result r;
  std::smatch m;
  if (std::regex_search(out, m, std::regex(R"(Memory allocated for (\d+) sectors\.\n)"))) r.sectors = std::stol(m[1]);
  const std::pair<const char*, long*> fields[] = {
      {"nOffMin", &r.offMin}, {"nOffMax", &r.offMax}, {"nRepMin", &r.repMin}, {"nRepMax", &r.repMax}};
  for (const auto& [name, value] : fields)
    if (std::regex_search(out, m, std::regex(std::string("       ") + name + R"( : (-?\d+)\n)")))
      *value = std::stol(m[1]);
  return r;
}

// One chunk as the reconstruction sees it: the disc bytes [begin, end) it contributed.
struct Chunk {
  std::int64_t begin, end;
  std::int64_t offset;
  int displacement;
  std::int64_t sectors;  // the new sectors it read: n - 1, fewer for a short last chunk
};

struct Reconstruction {
  std::vector<Chunk> chunks;
  bool bLost = false;
  std::string problem;  // where the log departs from the reads the run must have made
};

// The reads the run must have made for the range [start, start + count) with an n-sector buffer,
// given the displacements the drive delivered; failed sends (error bit) must be followed by the
// same request, which the transport sent again.
Reconstruction Reconstruct(const std::vector<LoggedRead>& log, std::int64_t start, std::uint32_t count, int n) {
  Reconstruction r;
  std::vector<LoggedRead> reads;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (!(log[i].status & 0x8000)) {
      reads.push_back(log[i]);
      continue;
    }
    if (log[i].status != 0x810B || i + 1 == log.size() || log[i + 1].first != log[i].first ||
        log[i + 1].count != log[i].count) {
      r.problem = "log line " + std::to_string(i + 1) + ": a failed send not sent again";
      return r;
    }
  }
  std::size_t next = 0;
  auto expectRead = [&](std::int64_t first, std::int64_t sectors) -> const LoggedRead* {
    if (next == reads.size() || reads[next].first != first || reads[next].count != sectors) {
      std::ostringstream why;
      why << "read " << next + 1 << ": expected sector " << first << " count " << sectors << ", log has ";
      if (next == reads.size()) why << "nothing"; else why << reads[next];
      r.problem = why.str();
      return nullptr;
    }
    return &reads[next++];
  };

  const std::int64_t end = start + count;
  std::int64_t position = start;
  std::int64_t prevEnd = 0;
  for (bool bFirst = true; position < end; bFirst = false) {
    const std::int64_t k = std::min<std::int64_t>(n - 1, end - position);
    if (bFirst) {
      const LoggedRead* read = expectRead(start, k);
      if (!read) return r;
      const std::int64_t begin = start * kSector - read->displacement;
      r.chunks.push_back({begin, begin + k * kSector, 0, 0, k});
    } else {
      bool bMatched = false;
      // Four rounds of the ladder before the run is lost.
      for (int round = 0; round < 4 && !bMatched; ++round) {
        for (int d : kAttemptOrder) {
          const std::int64_t first = position - 1 + d;
          const LoggedRead* read = expectRead(first, k + 1);
          if (!read) return r;
          const std::int64_t readStart = first * kSector - read->displacement;
          const std::int64_t offset = prevEnd - readStart - kSector;
          if (offset < kLowestOffset || offset > std::min(kHighestOffset, k * kSector)) continue;
          r.chunks.push_back({prevEnd, readStart + (k + 1) * kSector, offset, d, k});
          position += d;
          bMatched = true;
          break;
        }
      }
      if (!bMatched) {
        r.bLost = true;
        break;
      }
    }
    prevEnd = r.chunks.back().end;
    position += k;
  }
  if (r.problem.empty() && next != reads.size()) {
    std::ostringstream why;
    why << "read " << next + 1 << " (" << reads[next] << ") was not expected";
    r.problem = why.str();
  }
  return r;
}

// Index of the first differing byte, or -1.
long FirstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0)) return -1;
  long at = 0;
  while (static_cast<std::size_t>(at) < std::min(a.size(), b.size()) && a[at] == b[at]) ++at;
  return at;
}

struct Extraction {
  ProgramRun run;
  Result result;
  std::vector<LoggedRead> log;
  WavFile wav;
  std::vector<std::uint8_t> file;  // the WAV file's bytes
};

class ExtractionPropertyE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Two tracks: ranges may cross from one into the next, the stream goes on in the image.
    plan_ = std::make_unique<test_disc::DiscPlan>(test_disc::DiscPlan{{{4000, 0}, {3000, 0}}, "", {}, 11});
    dir_ = std::make_unique<ImageFolder>(*plan_, "sondrift-property");
  }
  static void TearDownTestSuite() {
    dir_.reset();
    plan_.reset();
  }

  // Disc bytes [begin, end); zeros outside the disc, as the drive model delivers them.
  static std::vector<std::uint8_t> Stream(std::int64_t begin, std::int64_t end) {
    return test_disc::StreamBytes(*plan_, begin, static_cast<std::size_t>(end - begin));
  }

  // The WAV data of chunks cut from the stream as given, each converted on its own.
  static std::vector<std::uint8_t> ExpectedAudio(const std::vector<Chunk>& chunks) {
    std::vector<std::uint8_t> audio;
    if (chunks.empty()) return audio;
    audio.reserve(static_cast<std::size_t>((chunks.back().end - chunks.front().begin) * 320 / 441 + 4));
    for (const Chunk& c : chunks) {
      const std::vector<std::uint8_t> converted = ReferenceResample(Stream(c.begin, c.end));
      audio.insert(audio.end(), converted.begin(), converted.end());
    }
    return audio;
  }

  // One run of the program with an n-sector buffer (conventional memory for n sectors and the
  // request blocks, not for n + 1), the drive model given (a log is added) and the range asked.
  static Extraction Extract(const std::string& name, const std::string& model, int n, std::int64_t start,
                            std::uint32_t count) {
    const fs::path log = *dir_ / (name + ".log");
    ProgramOptions options;
    options.env = {{"SONDRIFT_DRIVE", dir_->image()},
                   {"SONDRIFT_DRIVE_MODEL", (model.empty() ? "" : model + ",") + "log=" + log.string()},
                   {"SONDRIFT_DOS_MEMORY", std::to_string(n * kSector + 2048)},
                   {"SONDRIFT_TERMINAL", "none"},
                   // The sheet is staged in here, not where other tests look for leftovers.
                   {"TMPDIR", dir_->path().string()}};
    options.input = name + " " + std::to_string(start) + " " + std::to_string(count) + "\n";
    options.workingDirectory = dir_->path().string();
    Extraction e;
    e.run = RunProgram(SondriftPath(), options);
    e.result = ParseResult(e.run.out);
    e.log = ReadDriveModelLog(log);
    e.wav = ReadWavFile((*dir_ / (name + ".wav")).string());
    e.file = FileByteVector(*dir_ / (name + ".wav"));
    return e;
  }

  static inline std::unique_ptr<ImageFolder> dir_;
  static inline std::unique_ptr<test_disc::DiscPlan> plan_;
};

// The suites below try one case an instance, each a ctest case of its own.
template <typename Case>
class ExtractionPropertyCases : public ExtractionPropertyE2E, public ::testing::WithParamInterface<Case> {};

// Every instance is named after its case's label.
template <typename Case>
std::string NameOf(const ::testing::TestParamInfo<Case>& info) {
  return CaseName(info.param.Label());
}

// Many drives within the alignment's reach, many buffer sizes and ranges: the log follows the
// reads the alignment must make, the WAV is the continuous stream's per-chunk conversion cut
// where the chunks joined, and the statistics are the extremes of the offsets and displacements
// used. A run that the drive throws out of reach must be lost exactly where the reconstruction
// loses it, with everything before it in the file.
//
// Drives the alignment follows: jitter that keeps consecutive reads within the search (up to
// 1110 bytes either way), jitter that now and then needs a re-read one sector away, slips that
// need re-reads up to three sectors away, failed sends. A slip whose re-read slips too, or a
// jittered re-read that lands on the wrong side of the search, can still lose a run. Far beyond
// reach, with n = 7: matches at every displacement, including -3, where the next chunk's first
// read and the attempt at +3 ask for the same sector; the run is lost sooner or later, and must
// be lost where the reconstruction loses it.
//
// The drive model draws everything from its seed, so each run's course is known: most drives in
// reach give whole runs (at most a quarter of them may be lost, those of kMayBeLost), and the
// runs include the case that only the offset test tells apart (kAmbiguous).
struct JoinCase {
  std::size_t index = 0;  // run<index>; its range follows from it
  std::string model;
  int n = 0;
  bool bInReach = false;       // one of the 48 drives within the alignment's reach
  bool bFirstAttempt = false;  // consecutive reads never differ by more than the search covers
  bool bMayBeLost = false;
  bool bAmbiguous = false;     // a match at -3 with n = 7 that another read follows
  std::int64_t start = 0;
  std::uint32_t count = 0;

  std::string Label() const { return model + " n=" + std::to_string(n); }
};

void PrintTo(const JoinCase& c, std::ostream* os) {
  *os << c.Label() << " start=" << c.start << " count=" << c.count;
}

constexpr std::size_t kInReach = 48;
constexpr std::size_t kMayBeLost[] = {22, 46};
static_assert(std::size(kMayBeLost) <= kInReach / 4);
constexpr std::size_t kAmbiguous[] = {50};

std::vector<JoinCase> JoinCases() {
  const char* models[] = {
      "jitter=300",
      "offset=-700,jitter=1100",
      "offset=5000,jitter=1000,flaky=10",
      "jitter=1110,flaky=20",
      "offset=-36,slip=0.5,flaky=25",
      "slip=1,jitter=40",
      "jitter=1400,flaky=15",
      "offset=12,slip=2",
  };
  const int sizes[] = {4, 5, 6, 7, 8, 11, 16, 29, 64, 150, 222};
  std::vector<JoinCase> cases;
  for (std::size_t i = 0; i < kInReach + 4; ++i) {
    JoinCase c;
    c.index = i;
    c.bInReach = i < kInReach;
    c.model = c.bInReach ? std::string(models[i % 8]) + ",seed=" + std::to_string(i + 1)
                         : "jitter=5000,seed=" + std::to_string(i - kInReach + 1);
    c.n = c.bInReach ? sizes[i % 11] : 7;
    c.bFirstAttempt = c.bInReach && i % 8 < 4;
    c.bMayBeLost = std::ranges::find(kMayBeLost, i) != std::end(kMayBeLost);
    c.bAmbiguous = std::ranges::find(kAmbiguous, i) != std::end(kAmbiguous);
    c.start = 40 + static_cast<std::int64_t>(i * 911 % 2000);
    c.count = 1200 + static_cast<std::uint32_t>(i * 377 % 2400);
    cases.push_back(c);
  }
  return cases;
}

using JoinedAudio = ExtractionPropertyCases<JoinCase>;

TEST_P(JoinedAudio, IsTheDiscStreamCutWhereTheChunksJoined) {
  const JoinCase& c = GetParam();
  const int n = c.n;
  SCOPED_TRACE(::testing::PrintToString(c));
  const Extraction e = Extract("run" + std::to_string(c.index), c.model, n, c.start, c.count);
  const Reconstruction r = Reconstruct(e.log, c.start, c.count, n);
  ASSERT_EQ(r.problem, "");
  ASSERT_FALSE(r.chunks.empty());

  Result want;
  want.sectors = r.bLost ? 0 : n;
  for (const Chunk& chunk : r.chunks) {
    EXPECT_EQ(chunk.end - chunk.begin, chunk.sectors * kSector - chunk.offset);
    EXPECT_EQ(chunk.offset % 4, 0);
    want.offMin = std::min<long>(want.offMin, chunk.offset);
    want.offMax = std::max<long>(want.offMax, chunk.offset);
    want.repMin = std::min(want.repMin, static_cast<long>(chunk.displacement));
    want.repMax = std::max(want.repMax, static_cast<long>(chunk.displacement));
  }
  bool bSeenAmbiguous = false;
  for (std::size_t k = 0; k < r.chunks.size(); ++k)
    if (n == 7 && r.chunks[k].displacement == -3 && (k + 1 < r.chunks.size() || r.bLost)) bSeenAmbiguous = true;
  if (c.bAmbiguous) {
    EXPECT_TRUE(bSeenAmbiguous);
  }
  EXPECT_EQ(e.result.sectors, want.sectors);
  EXPECT_EQ(e.result.offMin, want.offMin);
  EXPECT_EQ(e.result.offMax, want.offMax);
  EXPECT_EQ(e.result.repMin, want.repMin);
  EXPECT_EQ(e.result.repMax, want.repMax);
  EXPECT_EQ(e.run.exitStatus, r.bLost ? 1 : 0) << e.run.err;
  EXPECT_EQ(e.run.err.find("Data synchronization lost") != std::string::npos, r.bLost) << e.run.err;
  if (c.bInReach && !c.bMayBeLost) {
    EXPECT_FALSE(r.bLost);
  }
  if (c.bFirstAttempt) {
    EXPECT_FALSE(r.bLost);
    EXPECT_EQ(want.repMin, 0);
    EXPECT_EQ(want.repMax, 0);
  }

  ASSERT_TRUE(e.wav.bValid) << e.wav.problem;
  EXPECT_EQ(e.wav.dwDataSize, e.wav.data.size());
  const std::vector<std::uint8_t> audio = ExpectedAudio(r.chunks);
  ASSERT_EQ(e.wav.data.size(), audio.size());
  EXPECT_EQ(FirstDifference(e.wav.data, audio), -1);
}

INSTANTIATE_TEST_SUITE_P(ExtractionPropertyE2E, JoinedAudio, ::testing::ValuesIn(JoinCases()), NameOf<JoinCase>);

// A drive that starts every read E bytes before the asked sector, always the same: every chunk
// joins at its first attempt with offset 0 and displacement 0, so the statistics are all 0, the
// reads are those of an exact drive, and the WAV is the per-chunk conversion of the stream that
// begins E bytes before the start sector, cut every (n - 1) x 2352 bytes. The 32 kHz samples are
// not simply the exact drive's moved, since every chunk is converted from its own first frame;
// but when E is a whole number k of sectors, the WAV is byte for byte the exact drive's WAV of
// the same count from k sectors earlier.
struct ShiftCase {
  int index;  // shift<index>
  std::int64_t e;
  int n;

  std::string Label() const { return "offset=" + std::to_string(e) + " n=" + std::to_string(n); }
};

void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.Label(); }

using ConstantDisplacement = ExtractionPropertyCases<ShiftCase>;

TEST_P(ConstantDisplacement, ShiftsTheStream) {
  const ShiftCase& c = GetParam();
  const std::int64_t start = 600;
  const std::uint32_t count = 2500;
  SCOPED_TRACE(c.Label());
  const std::string name = "shift" + std::to_string(c.index);
  const Extraction e = Extract(name, "offset=" + std::to_string(c.e), c.n, start, count);
  EXPECT_EQ(e.run.exitStatus, 0) << e.run.err;
  EXPECT_EQ(e.result.sectors, c.n);
  EXPECT_EQ(e.result.offMin, 0);
  EXPECT_EQ(e.result.offMax, 0);
  EXPECT_EQ(e.result.repMin, 0);
  EXPECT_EQ(e.result.repMax, 0);

  std::vector<LoggedRead> reads;
  std::vector<Chunk> cuts;
  for (std::int64_t done = 0; done < count;) {
    const std::int64_t k = std::min<std::int64_t>(c.n - 1, count - done);
    if (done == 0)
      reads.push_back({start, k, c.e, 0x0100});
    else
      reads.push_back({start + done - 1, k + 1, c.e, 0x0100});
    const std::int64_t begin = (start + done) * kSector - c.e;
    cuts.push_back({begin, begin + k * kSector, 0, 0, k});
    done += k;
  }
  EXPECT_EQ(e.log, reads);
  ASSERT_TRUE(e.wav.bValid) << e.wav.problem;
  EXPECT_EQ(FirstDifference(e.wav.data, ExpectedAudio(cuts)), -1);

  if (c.e % kSector == 0) {
    const Extraction exact = Extract(name + "x", "", c.n, start - c.e / kSector, count);
    EXPECT_EQ(exact.run.exitStatus, 0) << exact.run.err;
    EXPECT_EQ(FirstDifference(e.file, exact.file), -1);
  }
}

INSTANTIATE_TEST_SUITE_P(ExtractionPropertyE2E, ConstantDisplacement,
                         ::testing::Values(ShiftCase{0, 8, 4}, ShiftCase{1, -8, 222}, ShiftCase{2, 1000, 7},
                                           ShiftCase{3, -2220, 13}, ShiftCase{4, 2476, 29}, ShiftCase{5, 2352, 5},
                                           ShiftCase{6, -7056, 100}, ShiftCase{7, 235200, 16},
                                           ShiftCase{8, -235200, 9}, ShiftCase{9, 4 * 588 * 7 + 4, 41}),
                         NameOf<ShiftCase>);

// Sends that fail once and succeed when the transport sends them again leave no trace: the
// same reads, the same WAV file byte for byte and the same standard output as without them.
struct FlakyCase {
  std::size_t index;  // its flaky drive's seed is index + 5
  const char* model;  // a drive without random displacements, so both runs read alike
  int n;
  std::int64_t start;
  std::uint32_t count;

  std::string Label() const {
    return std::string("model '") + model + "' n=" + std::to_string(n) + " start=" + std::to_string(start);
  }
};

void PrintTo(const FlakyCase& c, std::ostream* os) { *os << c.Label(); }

using FlakySends = ExtractionPropertyCases<FlakyCase>;

TEST_P(FlakySends, ChangeNothing) {
  const FlakyCase& c = GetParam();
  SCOPED_TRACE(c.Label());
  const std::string base = c.model;
  const std::string flaky = (base.empty() ? "" : base + ",") + "flaky=30,seed=" + std::to_string(c.index + 5);
  const std::string name = "flaky" + std::to_string(c.index);
  const Extraction plain = Extract(name + "p", base, c.n, c.start, c.count);
  const Extraction shaky = Extract(name + "f", flaky, c.n, c.start, c.count);
  EXPECT_EQ(plain.run.exitStatus, 0) << plain.run.err;
  EXPECT_EQ(shaky.run.exitStatus, plain.run.exitStatus) << shaky.run.err;
  EXPECT_EQ(shaky.run.out, plain.run.out);
  // The same summary, but for the file's name.
  EXPECT_EQ(std::regex_replace(shaky.run.err, std::regex(name + "f"), name + "p"), plain.run.err);
  ASSERT_FALSE(plain.file.empty());
  EXPECT_EQ(FirstDifference(shaky.file, plain.file), -1);

  // The flaky drive did fail sends, and apart from them made the same reads.
  std::vector<LoggedRead> succeeded;
  for (const LoggedRead& r : shaky.log)
    if (!(r.status & 0x8000)) succeeded.push_back(r);
  EXPECT_GT(shaky.log.size(), succeeded.size());
  EXPECT_EQ(succeeded, plain.log);
}

INSTANTIATE_TEST_SUITE_P(ExtractionPropertyE2E, FlakySends,
                         ::testing::Values(FlakyCase{0, "", 4, 300, 1500}, FlakyCase{1, "", 7, 2000, 3000},
                                           FlakyCase{2, "", 222, 100, 4000}, FlakyCase{3, "offset=-8", 12, 3990, 2000},
                                           FlakyCase{4, "offset=4704", 50, 1000, 2600}),
                         NameOf<FlakyCase>);

}  // namespace
}  // namespace sondrift_tests
