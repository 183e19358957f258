// Rippers no one here wrote, through the emulated drive, on a generated disc with pregaps, a
// catalog and ISRCs: cdrdao reads the table of contents with them, icedax rips every track as the
// image holds it, and whipper (with no network: its own namespace, a proxy on its loopback that
// answers AccurateRip) rips the disc with the test and copy CRCs and AccurateRip v1 and v2 sums
// that sondrift reports for each track read through the same drive, and that an independent
// computation over the image's bytes gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/program_lookup.h"
#include "tests/support/read_checksums_reference.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/wav_file.h"
#include "tests/test_disc.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

// Track 1 without a pregap (no hidden audio for whipper to look at), tracks 2 and 3 with one.
const test_disc::DiscPlan& Plan() {
  static const test_disc::DiscPlan plan{{{1500, 0}, {1200, 150}, {900, 75}}, "0761234567890", {}, 21};
  return plan;
}
const test_disc::Layout& DiscLayout() {
  static const test_disc::Layout layout = test_disc::LayoutOf(Plan());
  return layout;
}
const char* const kIsrcs[] = {"GBAYE0000351", "", "USRC17607839"};
constexpr std::size_t kTracks = 3;

// A track as a ripper that follows the table of contents takes it: from its INDEX 01 to the next
// track's INDEX 01 (the next pregap included), the last to the lead-out.
std::vector<std::uint8_t> TrackBytes(std::size_t track) {
  const test_disc::Layout& l = DiscLayout();
  const std::int32_t first = l.trackStarts[track];
  const std::int32_t end = track + 1 < l.trackStarts.size() ? l.trackStarts[track + 1] : l.leadOut;
  return test_disc::SectorBytes(Plan(), first, static_cast<std::uint32_t>(end - first));
}

// AccurateRip's sums of a track's stereo samples (little-endian 32-bit words) weighted by their
// position from 1: v1 the low words of the products, v2 low and high words; the first track skips
// its first five sectors but one sample, the last its last five sectors.
struct AccurateRipSums {
  std::uint32_t v1 = 0, v2 = 0;
};
AccurateRipSums AccurateRip(const std::vector<std::uint8_t>& bytes, bool first, bool last) {
  const std::uint64_t samples = bytes.size() / 4;
  const std::uint64_t from = first ? 5 * 588 : 0, to = last ? samples - 5 * 588 : samples;
  AccurateRipSums sums;
  for (std::uint64_t i = 0; i < samples; ++i) {
    const std::uint64_t position = i + 1;
    if (position < from || position > to) continue;
    const std::uint32_t sample = static_cast<std::uint32_t>(bytes[4 * i]) | bytes[4 * i + 1] << 8 |
                                 bytes[4 * i + 2] << 16 | static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
    const std::uint64_t product = sample * position;
    sums.v1 += static_cast<std::uint32_t>(product);
    sums.v2 += static_cast<std::uint32_t>(product) + static_cast<std::uint32_t>(product >> 32);
  }
  return sums;
}

class RealClientsOnTheDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_ / "work");
    test_disc::WriteImage(Plan(), (dir_ / "disc.cue").string());
    // The sheet again, with the ISRCs.
    std::string sheet = test_disc::CueSheet(Plan(), "disc.bin");
    for (std::size_t t = kTracks; t-- > 0;) {
      if (!*kIsrcs[t]) continue;
      char line[48];
      std::snprintf(line, sizeof line, "TRACK %02zu AUDIO\n", t + 1);
      sheet.insert(sheet.find(line) + std::strlen(line), std::string("    ISRC ") + kIsrcs[t] + "\n");
    }
    std::ofstream(dir_ / "disc.cue") << sheet;
  }

  // The emulated drive at /dev/sr0 (where libcdio's device scan finds it) in every process of
  // the run, the run in the work folder.
  ProgramOptions OnDrive(std::vector<std::string> args) const {
    ProgramOptions options;
    options.args = std::move(args);
    options.env["LD_PRELOAD"] = EMULATED_DRIVE_LIBRARY;
    options.env["EMULATED_DRIVE"] = "image=" + (dir_ / "disc.cue").string() + ",log=" + (dir_ / "drive.log").string();
    // The sanitizer build's runtime need not come first when the emulator is preloaded.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    options.workingDirectory = (dir_ / "work").string();
    return options;
  }

  const ScratchFolder dir_{"sondrift-clients"};
};

TEST_F(RealClientsOnTheDrive, CdrdaoReadsTheTocWithItsPregapsCatalogAndIsrcs) {
  const std::string cdrdao = FindOnPath("cdrdao");
  if (cdrdao.empty()) GTEST_SKIP() << "cdrdao is not installed";
  const ProgramRun run = RunProgram(cdrdao, OnDrive({"read-toc", "--device", "/dev/sr0", "disc.toc"}));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::string toc = FileBytes(dir_ / "work" / "disc.toc");
  EXPECT_NE(toc.find("CATALOG \"0761234567890\""), std::string::npos) << toc;
  // Each track's part: its ISRC, its file range (from its pregap on) and its pregap as START.
  const test_disc::Layout& l = DiscLayout();
  for (std::size_t t = 0; t < kTracks; ++t) {
    const std::size_t from = toc.find("// Track " + std::to_string(t + 1) + "\n");
    ASSERT_NE(from, std::string::npos) << toc;
    const std::string part = toc.substr(from, toc.find("// Track", from + 1) - from);
    const std::int32_t end = t + 1 < kTracks ? l.pregapStarts[t + 1] : l.leadOut;
    EXPECT_NE(part.find(" " + test_disc::Msf(end - l.pregapStarts[t]) + "\n"), std::string::npos) << part;
    const std::int32_t pregap = l.trackStarts[t] - l.pregapStarts[t];
    EXPECT_EQ(part.find("START " + test_disc::Msf(pregap) + "\n") != std::string::npos, pregap > 0) << part;
    EXPECT_EQ(part.find("ISRC \"" + std::string(kIsrcs[t]) + "\"") != std::string::npos, *kIsrcs[t] != 0) << part;
  }
}

TEST_F(RealClientsOnTheDrive, IcedaxRipsEveryTrackAsTheImageHoldsIt) {
  // Every track by the table of contents, the catalog and the ISRCs in its info files, and where
  // the next track's pregap starts in each.
  const std::string icedax = FindOnPath("icedax");
  if (icedax.empty()) GTEST_SKIP() << "icedax is not installed";
  const ProgramRun run = RunProgram(icedax, OnDrive({"-D", "/dev/sr0", "-B", "-O", "wav", "-g", "-v", "toc,catalog,trackid,indices"}));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const test_disc::Layout& l = DiscLayout();
  for (std::size_t t = 0; t < kTracks; ++t) {
    char name[16];
    std::snprintf(name, sizeof name, "audio_%02zu", t + 1);
    const WavFile wav = ReadWavFile((dir_ / "work" / (std::string(name) + ".wav")).string());
    ASSERT_TRUE(wav.bValid) << name << ": " << wav.problem;
    EXPECT_TRUE(wav.data == TrackBytes(t)) << name;
    const std::string info = FileBytes(dir_ / "work" / (std::string(name) + ".inf"));
    EXPECT_NE(info.find("MCN=\t\t0761234567890\n"), std::string::npos) << info;
    const std::string isrc = kIsrcs[t];
    if (!isrc.empty()) {
      const std::string dashed = isrc.substr(0, 2) + "-" + isrc.substr(2, 3) + "-" + isrc.substr(5, 2) + "-" + isrc.substr(7);
      EXPECT_NE(info.find("ISRC=\t\t" + dashed + "\n"), std::string::npos) << info;
    }
    if (t + 1 < kTracks && l.pregapStarts[t + 1] < l.trackStarts[t + 1]) {
      EXPECT_NE(info.find("Index0=\t\t" + std::to_string(l.pregapStarts[t + 1] - l.trackStarts[t])), std::string::npos)
          << info;
    }
  }
}

TEST_F(RealClientsOnTheDrive, WhipperRipsWithTheImagesCrcsAndAccurateRipSums) {
  const std::string whipper = FindOnPath("whipper"), unshare = FindOnPath("unshare"), python = FindOnPath("python3");
  if (whipper.empty() || unshare.empty() || python.empty()) GTEST_SKIP() << "whipper, unshare or python3 is not installed";
  ProgramOptions probe;
  probe.args = {"-n", "true"};
  if (RunProgram(unshare, probe).exitStatus != 0)
    GTEST_SKIP() << "no network namespace of its own can be made here (unshare -n): whipper is not run";

  // sondrift's read checksums of each track through the drive; an AccurateRip answer that holds
  // the v2 sums of the image's bytes, computed here, with confidence 1.
  const std::regex summary(R"(read CRC-32 ([0-9a-f]{8}), AccurateRip v1 ([0-9a-f]{8}) v2 ([0-9a-f]{8}))");
  std::vector<std::string> crcs, v1s, v2s;
  std::string response(13, '\0');
  response[0] = static_cast<char>(kTracks);
  fs::create_directory(dir_ / "work" / "sondrift");
  for (std::size_t t = 0; t < kTracks; ++t) {
    ProgramOptions onDrive = OnDrive({});
    onDrive.env["SONDRIFT_DRIVE"] = "/dev/sr0";
    onDrive.input = "song t" + std::to_string(t + 1);
    onDrive.workingDirectory = (dir_ / "work" / "sondrift").string();
    const ProgramRun sondrift = RunProgram(SondriftPath(), onDrive);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(sondrift.err, m, summary)) << sondrift.err;
    crcs.push_back(m[1]);
    v1s.push_back(m[2]);
    v2s.push_back(m[3]);
    const std::vector<std::uint8_t> bytes = TrackBytes(t);
    const AccurateRipSums sums = AccurateRip(bytes, t == 0, t + 1 == kTracks);
    EXPECT_EQ(crcs.back(), Crc32Text(bytes)) << "track " << t + 1;
    response += '\x01';
    for (int b = 0; b < 4; ++b) response += static_cast<char>(sums.v2 >> (8 * b));
    response += std::string(4, '\0');
  }
  std::ofstream(dir_ / "accuraterip.bin", std::ios::binary) << response;

  ProgramOptions options = OnDrive({"-n", python, OFFLINE_HTTP_SCRIPT, (dir_ / "accuraterip.bin").string(), whipper,
                                    "-e", "never", "-c", "False", "cd", "-d", "/dev/sr0", "rip", "--offset", "0",
                                    "--unknown", "-O", (dir_ / "work" / "out").string()});
  fs::create_directory(dir_ / "home");
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
    options.env[name] = (dir_ / "home").string();
  const ProgramRun run = RunProgram(unshare, options);
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;

  // Its report on standard output: the sums it computed, each a match with the answer.
  const std::regex report(R"(track +(\d+): rip accurate .* v1 \[([0-9a-f]{8})\], v2 \[([0-9a-f]{8})\])");
  std::size_t reported = 0;
  for (std::sregex_iterator m(run.out.begin(), run.out.end(), report), end; m != end; ++m, ++reported) {
    const std::size_t t = std::stoul((*m)[1]) - 1;
    ASSERT_LT(t, kTracks) << m->str();
    EXPECT_EQ((*m)[2], v1s[t]) << "track " << t + 1 << " AccurateRip v1";
    EXPECT_EQ((*m)[3], v2s[t]) << "track " << t + 1 << " AccurateRip v2";
  }
  EXPECT_EQ(reported, kTracks) << run.out;

  // Its log: each track's test and copy CRC, the pregaps, the catalog of its TOC file.
  std::string log, toc;
  for (const auto& entry : fs::recursive_directory_iterator(dir_ / "work" / "out")) {
    if (entry.path().extension() == ".log") log = FileBytes(entry.path());
    if (entry.path().extension() == ".toc") toc = FileBytes(entry.path());
  }
  ASSERT_FALSE(log.empty()) << run.out << run.err;
  const std::regex crcLine(R"((Test|Copy) CRC: ([0-9A-F]{8}))");
  std::vector<std::string> test, copy;
  for (std::sregex_iterator m(log.begin(), log.end(), crcLine), end; m != end; ++m) {
    std::string value = (*m)[2];
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ((*m)[1] == "Test" ? test : copy).push_back(value);
  }
  EXPECT_EQ(test, crcs) << log;
  EXPECT_EQ(copy, crcs) << log;
  EXPECT_NE(log.find("Pre-gap length: 00:02:00"), std::string::npos) << log;
  EXPECT_NE(log.find("Pre-gap length: 00:01:00"), std::string::npos) << log;
  EXPECT_NE(toc.find("CATALOG \"0761234567890\""), std::string::npos) << toc;
}

}  // namespace
}  // namespace sondrift_tests
