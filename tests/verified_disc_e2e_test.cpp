// sondrift-disc's verified rips end to end: test and copy, the rip log as a YAML reader reads
// it, AccurateRip responses given as a file (one of another disc refused) and fetched from a
// server on 127.0.0.1 (served, missing, refused, and not asked for).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/support/file_bytes.h"
#include "tests/support/local_http_server.h"
#include "tests/support/run_program.h"
#include "tests/support/wav_file.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/text_lines.h"
#include "tests/test_disc.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

// The AccurateRip response name of an all-audio disc, computed here from the plan's layout.
std::string ResponseName(const test_disc::DiscPlan& plan) {
  // For plan_, with starts 0, 675, 1125 and lead-out 1650, the name is
  // dBAR-003-00000d7a-00002c3e-0c001603.bin.
  const test_disc::Layout layout = test_disc::LayoutOf(plan);
  std::uint32_t id1 = 0, id2 = 0, digits = 0, n = 0;
  for (std::int32_t start : layout.trackStarts) {
    id1 += static_cast<std::uint32_t>(start);
    // n becomes the track's number here and weights its start. A start of 0 counts as 1, or track
    // 1 would add nothing: 1*1 + 675*2 + 1125*3, to which the lead-out adds 1650*4 as if it were
    // track 4.
    id2 += static_cast<std::uint32_t>(start == 0 ? 1 : start) * ++n;
    // Sums the decimal digits of each start in whole seconds, with 150 sectors added: 675 gives 11
    // seconds and adds 2.
    for (std::int32_t s = (start + 150) / 75; s > 0; s /= 10) digits += static_cast<std::uint32_t>(s % 10);
  }
  id1 += static_cast<std::uint32_t>(layout.leadOut);
  id2 += static_cast<std::uint32_t>(layout.leadOut) * (n + 1);
  const std::uint32_t seconds = static_cast<std::uint32_t>((layout.leadOut + 150) / 75 - (layout.trackStarts[0] + 150) / 75);
  char name[64];
  std::snprintf(name, sizeof name, "dBAR-%03u-%08x-%08x-%08x.bin", n, id1, id2, (digits % 255) << 24 | seconds << 8 | n);
  return name;
}

// A response of `submissions` copies of the header for the file name `name` with every track
// at confidence 1 and checksum 0 (nothing matches).
std::string ResponseFor(const std::string& name, unsigned tracks, int submissions = 1) {
  unsigned count = 0, id1 = 0, id2 = 0, freedb = 0;
  // The IDs are taken back out of the name, so header and name agree. EXPECT is used because
  // ASSERT needs a function returning void.
  EXPECT_EQ(std::sscanf(name.c_str(), "dBAR-%3u-%8x-%8x-%8x.bin", &count, &id1, &id2, &freedb), 4) << name;
  std::string bytes;
  const auto word = [&](std::uint32_t w) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(w >> (8 * i));
  };
  // A submission is a 13-byte header (track count and three little-endian words) and 9 bytes per
  // track (confidence and two words): 40 bytes for three tracks.
  for (int s = 0; s < submissions; ++s) {
    bytes += static_cast<char>(count);
    word(id1), word(id2), word(freedb);
    for (unsigned t = 0; t < tracks; ++t) bytes += '\x01', word(0), word(0);
  }
  return bytes;
}

// The server's folders for a response: the last three hex digits of disc ID 1, last first.
std::string ServerPath(const std::string& name) {
  // "dBAR-003-" is nine characters long, so disc ID 1 starts at 9; an ID of 00000d7a gives the
  // folders /a/7/d/.
  const std::string id1 = name.substr(9, 8);
  return std::string("/") + id1[7] + "/" + id1[6] + "/" + id1[5] + "/" + name;
}

bool HavePythonYaml() { return std::system("python3 -c 'import yaml' >/dev/null 2>&1") == 0; }

class VerifiedDiscE2E : public ::testing::Test {
 protected:
  // The image lies beside the rip folder, not in it, so a test can empty that folder or check that
  // it is empty without touching the disc.
  void SetUp() override {
    fs::create_directories(dir_ / "rip");
    image_ = (dir_ / "disc.cue").string();
    test_disc::WriteImage(plan_, image_);
  }

  ProgramRun RipDisc(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    ProgramOptions options;
    args.push_back(image_);
    options.args = args;
    options.env = std::move(env);
    options.workingDirectory = (dir_ / "rip").string();
    return RunProgram(SondriftDiscPath(), options);
  }
  // A rip into an emptied rip folder that checks the tracks against `response`, kept as `file`.
  ProgramRun RipDiscAgainst(const fs::path& file, const std::string& response) {
    std::ofstream(file, std::ios::binary) << response;
    fs::remove_all(dir_ / "rip");
    fs::create_directory(dir_ / "rip");
    return RipDisc({"--accuraterip", file.string()});
  }

  // The values of the log's tracks as Python's YAML reader reads them, one line per track.
  std::string LogByYaml(const std::string& fields) {
    const std::string script = dir_ / "read_log.py";
    // The stream is a temporary that closes at the end of the statement, so the script is complete
    // on disk before Python starts. The first line printed is about the disc; t.get prints None
    // for a key a track lacks, which shows up as a mismatch instead of a Python error.
    std::ofstream(script) << "import sys, yaml\n"
                             "log = yaml.safe_load(open(sys.argv[1], encoding='utf-8'))\n"
                             "print(log['tool'], log['disc']['AccurateRip file'], log['verdict'], sep='|')\n"
                             "for t in log['tracks']:\n"
                             "    print(*[t.get(k) for k in sys.argv[2].split(',')], sep='|')\n";
    ProgramOptions options;
    options.args = {script, (dir_ / "rip" / "tracks.log").string(), fields};
    const ProgramRun run = RunProgram("/usr/bin/python3", options);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return run.out;
  }

  // Track 2 alone has a pregap: the bodies start at sectors 0, 675 and 1125 of 1650. The sector
  // numbers, track counts and catalog text in the tests below depend on these values.
  test_disc::DiscPlan plan_{{{600, 0}, {450, 75}, {525, 0}}, "0761234567890", {}, 21};
  const ScratchFolder dir_{"sondrift-verified"};
  std::string image_;
};

TEST_F(VerifiedDiscE2E, TestAndCopyVerifiesEveryTrackAndTheLogReadsAsYaml) {
  if (!HavePythonYaml()) GTEST_SKIP() << "python3-yaml is not installed";
  const ProgramRun run = RipDisc({"--test"}, {{"SONDRIFT_READ_OFFSET", "+6"}});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> out = Lines(run.out);
  EXPECT_EQ(std::count(out.begin(), out.end(), "        verified in 2 reads; AccurateRip: not checked"), 3) << run.out;
  // Each track's one summary (its copy's: the test read's goes into its record only), and nothing
  // else; the file CRCs are the log's.
  const std::vector<std::string> err = Lines(run.err);
  ASSERT_EQ(err.size(), 3u) << run.err;
  std::string expected = "sondrift-disc|" + ResponseName(plan_) + "|good: 3 of 3 audio tracks verified by test and copy\n";
  static const std::regex crc("CRC-32 ([0-9a-f]{8})");
  for (std::size_t t = 0; t < 3; ++t) {
    EXPECT_EQ(err[t].rfind("sondrift: TRACK0" + std::to_string(t + 1) + ".wav: ", 0), 0u) << err[t];
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err[t], m, crc)) << err[t];
    expected += "TRACK0" + std::to_string(t + 1) + ".wav|2|verified in 2 reads|" + m[1].str() + "|[]|not checked\n";
  }
  EXPECT_EQ(LogByYaml("file,reads,status,file CRC,failing sectors,AccurateRip"), expected);
  const std::string log = FileBytes(dir_ / "rip" / "tracks.log");
  EXPECT_NE(log.find("      pregap: 75\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nread offset: 6\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  catalog: \"0761234567890\"\n"), std::string::npos) << log;
}

TEST_F(VerifiedDiscE2E, AScratchedTrackIsSettledWhereItsReadsDifferedWhileTheOthersVerify) {
  if (!HavePythonYaml()) GTEST_SKIP() << "python3-yaml is not installed";
  const ProgramRun exact = RipDisc({});
  ASSERT_EQ(exact.exitStatus, 0) << exact.err;
  const WavFile reference = ReadWavFile((dir_ / "rip" / "TRACK02.wav").string());
  // Without retries, two reads that disagree leave the track unverified.
  const char* scratch = "garble=800-805,c2=none";
  const ProgramRun once = RipDisc({"--test", "--retries", "0", "--force"}, {{"SONDRIFT_DRIVE_MODEL", scratch}});
  EXPECT_EQ(once.exitStatus, 1) << once.err;
  EXPECT_NE(once.out.find("        unverified: 2 reads, no two agree; AccurateRip: not checked\n"), std::string::npos)
      << once.out;
  fs::remove_all(dir_ / "rip");
  fs::create_directory(dir_ / "rip");
  // Track 2 holds sectors 675-1124 (600 + 75 of its pregap, then 450); its reads come back with
  // a few bytes changed in 800-805, anew on every read, by a drive without C2 pointers. The third
  // read settles the sectors where the first two differed, each byte on a value two of its reads
  // of that sector agree on: the track is the disc's.
  const ProgramRun run = RipDisc({"--test"}, {{"SONDRIFT_DRIVE_MODEL", scratch}});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> out = Lines(run.out);
  EXPECT_EQ(std::count(out.begin(), out.end(), "        verified in 2 reads; AccurateRip: not checked"), 2) << run.out;
  EXPECT_EQ(std::count(out.begin(), out.end(),
                       "        verified in 3 reads (every sector agrees); AccurateRip: not checked"), 1)
      << run.out;
  EXPECT_NE(run.err.find("sondrift-disc: track 02: read 2 (read CRC-32 "), std::string::npos) << run.err;
  EXPECT_EQ(ReadWavFile((dir_ / "rip" / "TRACK02.wav").string()).data, reference.data);
  EXPECT_EQ(LogByYaml("number,reads,status"),
            "sondrift-disc|" + ResponseName(plan_) + "|good: 3 of 3 audio tracks verified by test and copy\n"
            "1|2|verified in 2 reads\n2|3|verified in 3 reads (every sector agrees)\n3|2|verified in 2 reads\n");
  // The reads' files differ only around the garbled sectors.
  const std::string log = FileBytes(dir_ / "rip" / "tracks.log");
  static const std::regex disagreeing("disagreeing sectors: \\[(.*)\\]\n");
  std::vector<std::string> lists;
  for (std::sregex_iterator it(log.begin(), log.end(), disagreeing), end; it != end; ++it) lists.push_back((*it)[1]);
  ASSERT_EQ(lists.size(), 3u) << log;
  EXPECT_EQ(lists[0], "");
  EXPECT_EQ(lists[2], "");
  static const std::regex sector("(\\d+)");
  ASSERT_FALSE(lists[1].empty()) << log;
  for (std::sregex_iterator it(lists[1].begin(), lists[1].end(), sector), end; it != end; ++it) {
    const int n = std::stoi((*it)[1]);
    EXPECT_TRUE(n >= 799 && n <= 806) << lists[1];
  }
}

// The sectors of a track starting at `start` (32 kHz files of 128000 bytes a second) where two
// files' data differ, as the first and last such sector; none when they are the same.
std::optional<std::pair<int, int>> DifferingSectors(const WavFile& a, const WavFile& b, int start) {
  std::optional<std::pair<int, int>> range;
  for (std::size_t k = 0; k < std::min(a.data.size(), b.data.size()); ++k)
    if (a.data[k] != b.data[k]) {
      const int sector = start + static_cast<int>(k * 75 / 128000);
      if (!range) range = std::pair{sector, sector};
      range->second = sector;
    }
  return range;
}

TEST_F(VerifiedDiscE2E, SectorsThatNeverReadAreSilenceThatTheDamagedTrackNamesAndRetriedOnesReadExactly) {
  if (!HavePythonYaml()) GTEST_SKIP() << "python3-yaml is not installed";
  const ProgramRun exact = RipDisc({});
  ASSERT_EQ(exact.exitStatus, 0) << exact.err;
  const WavFile reference2 = ReadWavFile((dir_ / "rip" / "TRACK02.wav").string());
  const WavFile reference3 = ReadWavFile((dir_ / "rip" / "TRACK03.wav").string());
  fs::remove_all(dir_ / "rip");
  fs::create_directory(dir_ / "rip");
  // Track 2 (sectors 675-1124): 1000 reads on its 12th attempt, 1100 on its 4th, behind a cache
  // of 1000 sectors; track 3 (1125-1649): 1300-1302 never read.
  const ProgramRun run = RipDisc({}, {{"SONDRIFT_DRIVE_MODEL", "error=1000x11,error=1100x3,error=1300-1302,cache=1000"}});
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  const std::vector<std::string> out = Lines(run.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), "2 of 3 audio tracks ripped completely; 3 suspicious positions (tracks.log)") << run.out;
  for (const char* note : {"sondrift: sector 1000 (00:04.25 into the range): read only when tried again\n",
                           "sondrift: sectors 1300-1302 (00:02.25 into the range): never read; given as silence\n",
                           "sondrift-disc: track 03 (TRACK03.wav) is damaged: 3 sectors never read, silence in the "
                           "file; see tracks.log for where\n"})
    EXPECT_NE(run.err.find(note), std::string::npos) << note << "\n" << run.err;
  // Track 2 exact; track 3 whole, different only where its sectors never read.
  EXPECT_EQ(ReadWavFile((dir_ / "rip" / "TRACK02.wav").string()).data, reference2.data);
  const WavFile damaged = ReadWavFile((dir_ / "rip" / "TRACK03.wav").string());
  ASSERT_TRUE(damaged.bValid) << damaged.problem;
  EXPECT_EQ(damaged.data.size(), reference3.data.size());
  const std::optional<std::pair<int, int>> differing = DifferingSectors(reference3, damaged, 1125);
  ASSERT_TRUE(differing);
  EXPECT_GE(differing->first, 1299);
  EXPECT_LE(differing->second, 1303);
  EXPECT_EQ(LogByYaml("number,status,unreadable sectors,recovered sectors"),
            "sondrift-disc|" + ResponseName(plan_) +
                "|not proven: track 03: damaged: 3 sectors never read, silence in the file\n"
                "1|complete|[]|[]\n2|complete|[]|[1000, 1100]\n"
                "3|damaged: 3 sectors never read, silence in the file|['1300-1302']|[]\n");
  const std::string log = FileBytes(dir_ / "rip" / "tracks.log");
  EXPECT_NE(log.find("\nsuspicious positions:\n"
                     "  - {track: 2, kind: recovered, sectors: \"1000\", at: \"00:04.25\"}\n"
                     "  - {track: 2, kind: recovered, sectors: \"1100\", at: \"00:05.50\"}\n"
                     "  - {track: 3, kind: unreadable, sectors: \"1300-1302\", at: \"00:02.25\"}\n"
                     "verdict: "),
            std::string::npos)
      << log;
}

// A track whose only read under --test failed partway (after some chunks) had no test read: its
// entry gives no test CRC, only that read's own read CRC.
TEST_F(VerifiedDiscE2E, AFailedOnlyReadUnderTestLogsNoTestCrc) {
  if (!HavePythonYaml()) GTEST_SKIP() << "python3-yaml is not installed";
  // Track 2 holds sectors 675-1124: sector 1000 fails every read, after the chunks before it,
  // with a fault no retry overcomes and the run cannot pass (sector not found, code 8).
  const ProgramRun run = RipDisc({"--test"}, {{"SONDRIFT_DRIVE_MODEL", "error=1000:8"}});
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  const std::vector<std::string> tracks = Lines(LogByYaml("number,reads,test CRC,read CRCs"));
  ASSERT_EQ(tracks.size(), 4u) << run.err;
  static const std::regex verified("[13]\\|2\\|[0-9a-f]{8}\\|\\['[0-9a-f]{8}', '[0-9a-f]{8}'\\]");
  static const std::regex failed("2\\|1\\|None\\|\\['[0-9a-f]{8}'\\]");
  EXPECT_TRUE(std::regex_match(tracks[1], verified)) << tracks[1];
  EXPECT_TRUE(std::regex_match(tracks[2], failed)) << tracks[2];
  EXPECT_TRUE(std::regex_match(tracks[3], verified)) << tracks[3];
}

// A run's message box is answered at once, its text on standard error and in the log beside the
// track it came in, with the read and the sector; the other tracks' lists are empty.
TEST_F(VerifiedDiscE2E, AMessageBoxGoesIntoTheLogBesideItsTrackWithItsSector) {
  if (!HavePythonYaml()) GTEST_SKIP() << "python3-yaml is not installed";
  // Track 2 holds sectors 675-1124: sector 1000 (00:04.25 into it) is never found.
  const ProgramRun run = RipDisc({}, {{"SONDRIFT_DRIVE_MODEL", "error=1000:8"}});
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_NE(run.err.find("Device error: Sector not found.\n"), std::string::npos) << run.err;
  const std::vector<std::string> tracks = Lines(LogByYaml("number,messages"));
  ASSERT_EQ(tracks.size(), 4u) << run.err;
  EXPECT_EQ(tracks[1], "1|[]");
  EXPECT_EQ(tracks[2], "2|[{'read': 1, 'sector': 1000, 'at': '00:04.25', 'text': 'Device error: Sector not found.'}]");
  EXPECT_EQ(tracks[3], "3|[]");
}

TEST_F(VerifiedDiscE2E, AResponseForTheDiscVerifiesEveryTrackButTheWrongOneWithItsConfidence) {
  // The sums of the audio as read, from a plain rip's summaries.
  const ProgramRun plain = RipDisc({});
  ASSERT_EQ(plain.exitStatus, 0) << plain.err;
  static const std::regex sums("AccurateRip v1 ([0-9a-f]{8}) v2 ([0-9a-f]{8}); complete");
  std::vector<std::pair<std::uint32_t, std::uint32_t>> tracks;
  for (std::sregex_iterator it(plain.err.begin(), plain.err.end(), sums), end; it != end; ++it)
    tracks.emplace_back(std::stoul((*it)[1], nullptr, 16), std::stoul((*it)[2], nullptr, 16));
  ASSERT_EQ(tracks.size(), 3u) << plain.err;
  // Two submissions: the first of v1 sums at confidence 3, the second of v2 sums at 7 but
  // without track 3; track 2 is wrong in both.
  std::string response = ResponseFor(ResponseName(plan_), 3, 2);
  const auto put = [&](int submission, int track, std::uint8_t confidence, std::uint32_t sum) {
    const std::size_t at = static_cast<std::size_t>(submission) * (13 + 3 * 9) + 13 + static_cast<std::size_t>(track) * 9;
    response[at] = static_cast<char>(confidence);
    for (int i = 0; i < 4; ++i) response[at + 1 + static_cast<std::size_t>(i)] = static_cast<char>(sum >> (8 * i));
  };
  for (int t = 0; t < 3; ++t) {
    put(0, t, 3, tracks[static_cast<std::size_t>(t)].first + (t == 1));
    put(1, t, t == 2 ? 0 : 7, tracks[static_cast<std::size_t>(t)].second + (t == 1));
  }
  const fs::path file = dir_ / ResponseName(plan_);
  const ProgramRun run = RipDiscAgainst(file, response);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> out = Lines(run.out);
  ASSERT_EQ(out.size(), 8u) << run.out;  // each track's two lines, the disc's name, the summary
  EXPECT_EQ(out[1], "        complete; AccurateRip: accurate (v2, confidence 7)");
  EXPECT_EQ(out[3], "        complete; AccurateRip: not accurate");
  EXPECT_EQ(out[5], "        complete; AccurateRip: accurate (v1, confidence 3)");
  const std::string log = FileBytes(dir_ / "rip" / "tracks.log");
  EXPECT_NE(log.find("  AccurateRip response: \"file " + file.string() + "\"\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nverdict: \"not proven: track 02: not accurate\"\n"), std::string::npos) << log;
}

// The sums of each track's audio as read, from a rip's summaries.
std::vector<std::pair<std::uint32_t, std::uint32_t>> SumsOf(const std::string& err) {
  static const std::regex sums("AccurateRip v1 ([0-9a-f]{8}) v2 ([0-9a-f]{8}); complete");
  std::vector<std::pair<std::uint32_t, std::uint32_t>> tracks;
  for (std::sregex_iterator it(err.begin(), err.end(), sums), end; it != end; ++it)
    tracks.emplace_back(std::stoul((*it)[1], nullptr, 16), std::stoul((*it)[2], nullptr, 16));
  return tracks;
}

// A response of one submission that holds every track's v1 sum of `sums` at `confidence`.
std::string ResponseOfSums(const std::string& name, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& sums,
                           std::uint8_t confidence) {
  std::string response = ResponseFor(name, static_cast<unsigned>(sums.size()));
  for (std::size_t t = 0; t < sums.size(); ++t) {
    const std::size_t at = 13 + t * 9;
    response[at] = static_cast<char>(confidence);
    for (int i = 0; i < 4; ++i) response[at + 1 + static_cast<std::size_t>(i)] = static_cast<char>(sums[t].first >> (8 * i));
  }
  return response;
}

// "good" only when every track is proven, by test and copy or by AccurateRip; a whole rip that
// nothing proves is "complete, not verified".
TEST_F(VerifiedDiscE2E, TheVerdictIsGoodOnlyWhenEveryTrackIsProven) {
  const ProgramRun plain = RipDisc({});
  ASSERT_EQ(plain.exitStatus, 0) << plain.err;
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> sums = SumsOf(plain.err);
  ASSERT_EQ(sums.size(), 3u) << plain.err;
  const fs::path accurate = dir_ / "accurate.bin", absent = dir_ / "absent.bin";
  std::ofstream(accurate, std::ios::binary) << ResponseOfSums(ResponseName(plan_), sums, 3);
  std::ofstream(absent, std::ios::binary) << ResponseOfSums(ResponseName(plan_), sums, 0);
  const std::string unproven = "neither verified by test and copy nor accurate by AccurateRip: tracks 01, 02, 03";
  const struct {
    std::vector<std::string> args;
    std::string verdict;
  } cases[] = {
      {{}, "complete, not verified: 3 of 3 audio tracks ripped completely; " + unproven},
      {{"--test"}, "good: 3 of 3 audio tracks verified by test and copy"},
      {{"--accuraterip", absent.string()},
       "complete, not verified: 3 of 3 audio tracks ripped completely, 0 accurate by AccurateRip; " + unproven},
      {{"--accuraterip", accurate.string()}, "good: 3 of 3 audio tracks ripped completely, 3 accurate by AccurateRip"},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_ / "rip");
    fs::create_directory(dir_ / "rip");
    const ProgramRun run = RipDisc(c.args);
    EXPECT_EQ(run.exitStatus, 0) << c.verdict << ": " << run.err;
    const std::string log = FileBytes(dir_ / "rip" / "tracks.log");
    EXPECT_NE(log.find("\nverdict: \"" + c.verdict + "\"\n"), std::string::npos) << log;
  }
  // A re-run with a response checks the tracks it keeps from the sums their entries give, without
  // reading them again.
  fs::remove_all(dir_ / "rip");
  fs::create_directory(dir_ / "rip");
  ASSERT_EQ(RipDisc({}).exitStatus, 0);
  const ProgramRun rerun = RipDisc({"--accuraterip", accurate.string()});
  EXPECT_EQ(rerun.exitStatus, 0) << rerun.err;
  EXPECT_EQ(rerun.err, "");
  const std::vector<std::string> out = Lines(rerun.out);
  EXPECT_EQ(std::count(out.begin(), out.end(), "        kept; AccurateRip: accurate (v1, confidence 3)"), 3) << rerun.out;
  EXPECT_EQ(rerun.out.find("[1/"), std::string::npos) << rerun.out;
  const std::string log = FileBytes(dir_ / "rip" / "tracks.log");
  EXPECT_NE(log.find("\nverdict: \"good: 3 of 3 audio tracks ripped completely, 3 accurate by AccurateRip\"\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(LogByYaml("AccurateRip"), "sondrift-disc|" + ResponseName(plan_) +
                                          "|good: 3 of 3 audio tracks ripped completely, 3 accurate by AccurateRip\n"
                                          "accurate (v1, confidence 3)\naccurate (v1, confidence 3)\n"
                                          "accurate (v1, confidence 3)\n");
}

TEST_F(VerifiedDiscE2E, AMixedModeDiscIsCheckedByDiscTrackTheDataTracksEntryFirst) {
  // The database keeps entry N for disc track N: the data track's entry first, none for the last
  // audio track (a response has as many entries as the disc has audio tracks).
  test_disc::WriteImage({{{600, 0, true}, {450, 0}, {525, 0}}, "", {}, 21}, image_);
  const ProgramRun plain = RipDisc({});
  ASSERT_EQ(plain.exitStatus, 0) << plain.err;
  static const std::regex sums("AccurateRip v1 ([0-9a-f]{8}) v2 ([0-9a-f]{8}); complete");
  std::vector<std::uint32_t> v1;
  for (std::sregex_iterator it(plain.err.begin(), plain.err.end(), sums), end; it != end; ++it)
    v1.push_back(static_cast<std::uint32_t>(std::stoul((*it)[1], nullptr, 16)));
  ASSERT_EQ(v1.size(), 2u) << plain.err;
  static const std::regex named("\n  AccurateRip file: \"(dBAR-002-[0-9a-f-]+\\.bin)\"\n");
  std::smatch name;
  const std::string plainLog = FileBytes(dir_ / "rip" / "tracks.log");
  ASSERT_TRUE(std::regex_search(plainLog, name, named)) << plainLog;
  // Entry 1 (the data track) at confidence 0, entry 2 track 2's sum; track 3's sum is nowhere.
  std::string response = ResponseFor(name[1], 2);
  response[13] = '\0';
  for (int i = 0; i < 4; ++i) response[13 + 9 + 1 + static_cast<std::size_t>(i)] = static_cast<char>(v1[0] >> (8 * i));
  const fs::path file = dir_ / name[1].str();
  const ProgramRun run = RipDiscAgainst(file, response);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> out = Lines(run.out);
  EXPECT_EQ(std::count(out.begin(), out.end(), "        complete; AccurateRip: accurate (v1, confidence 1)"), 1)
      << run.out;
  EXPECT_EQ(std::count(out.begin(), out.end(), "        complete; AccurateRip: not in database"), 1) << run.out;
  const std::string log = FileBytes(dir_ / "rip" / "tracks.log");
  EXPECT_NE(log.find("    AccurateRip: \"accurate (v1, confidence 1)\"\n"), std::string::npos) << log;
  EXPECT_LT(log.find("accurate (v1, confidence 1)"), log.find("not in database")) << log;
}

TEST_F(VerifiedDiscE2E, DiscTextOfAnyBytesReadsBackFromTheLogAsTheDiscGaveIt) {
  if (!HavePythonYaml()) GTEST_SKIP() << "python3-yaml is not installed";
  // CD-TEXT in the sheet is Latin-1, which libcdio hands on as UTF-8: a control character, YAML's
  // own marks, a backslash, a C1 control (U+0080) and U+00A8 come through as the disc layer gave them.
  std::string sheet = FileBytes(image_);
  // Put before the first TRACK line, this is the title of the disc; the one inserted below belongs
  // to track 1. A character after a hex escape must not be a hex digit, or it would become part of
  // the escape.
  sheet = "TITLE \"Caf\xe9: #1 \\ [x] \x01\"\n" + sheet;
  const std::string track = "  TRACK 01 AUDIO\n";
  // The new lines land between TRACK and its INDEX lines. If the TRACK line were not found,
  // replace would throw and the test would fail.
  sheet.replace(sheet.find(track), track.size(), track + "    TITLE \"- a: b\"\n    PERFORMER \"\x80\xa8 {odd}\"\n"
                                                          "    FLAGS PRE DCP\n");
  // Only the sheet is rewritten, in binary so that its Latin-1 bytes stay as they are; the BIN is
  // the one from SetUp.
  std::ofstream(image_, std::ios::binary) << sheet;
  const ProgramRun run = RipDisc({});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::string script = dir_ / "disc_text.py";
  // ascii() escapes whatever is not printable ASCII, so the comparison does not depend on the
  // encoding of Python's output.
  std::ofstream(script) << "import sys, yaml\n"
                           "d = yaml.safe_load(open(sys.argv[1], encoding='utf-8'))['disc']\n"
                           "t = d['tracks'][0]\n"
                           "print(ascii(d['title']), ascii(t['title']), ascii(t['performer']), t['flags'])\n";
  ProgramOptions options;
  options.args = {script, (dir_ / "rip" / "tracks.log").string()};
  const ProgramRun read = RunProgram("/usr/bin/python3", options);
  EXPECT_EQ(read.exitStatus, 0) << read.err;
  // Backslashes are doubled twice, by Python's quoting and by the C++ literal: the four in a row
  // stand for the single one in the title.
  EXPECT_EQ(read.out, "'Caf\\xe9: #1 \\\\ [x] \\x01' '- a: b' '\\x80\\xa8 {odd}' ['audio', 'pre-emphasis', 'copy permitted']\n");
}

TEST_F(VerifiedDiscE2E, AResponseOfAnotherDiscIsRefusedBeforeAnythingIsWritten) {
  test_disc::DiscPlan other = plan_;
  // One more sector moves the start of track 3 and the lead-out, so both disc IDs change (00000d7a
  // becomes 00000d7c) while the track count stays 3.
  other.tracks[1].sectors += 1;
  const fs::path response = dir_ / "other.bin";
  std::ofstream(response, std::ios::binary) << ResponseFor(ResponseName(other), 3);
  const ProgramRun run = RipDisc({"--accuraterip", response.string()});
  EXPECT_EQ(run.exitStatus, 2) << run.err;
  // The first 35 characters are the name up to its extension, so the message must give both names
  // in full.
  EXPECT_EQ(Lines(run.err),
            std::vector<std::string>{"sondrift-disc: " + response.string() + ": the response is of another disc (" +
                                     ResponseName(other).substr(0, 35) + ".bin, this disc is " + ResponseName(plan_) +
                                     ")"});
  EXPECT_TRUE(fs::is_empty(dir_ / "rip"));
}

TEST_F(VerifiedDiscE2E, FetchingAsksTheServerOnlyWhenToldAndNeverHarmsTheRip) {
  const std::string name = ResponseName(plan_);
  LocalHttpServer server(std::map<std::string, std::string>{{"/db" + ServerPath(name), ResponseFor(name, 3, 2)}});
  LocalHttpServer empty(std::map<std::string, std::string>{});
  RefusingPort refusing;
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string base;
    const char* noteStart;  // the one line besides the summaries; null: none
    const char* verdict;    // each track's line after its first; null: none
  } cases[] = {
      {"not asked", {}, server.BaseUrl() + "/db", nullptr, nullptr},
      {"served", {"--fetch-accuraterip"}, server.BaseUrl() + "/db/", nullptr,
       "        complete; AccurateRip: not accurate"},
      {"not in the database", {"--fetch-accuraterip"}, empty.BaseUrl(),
       "sondrift-disc: AccurateRip: the disc is not in the database", "        complete; AccurateRip: not in database"},
      {"refused", {"--fetch-accuraterip"}, refusing.BaseUrl(), "sondrift-disc: AccurateRip: cannot fetch http://127.0.0.1:",
       nullptr},
  };
  std::string firstRip;
  for (const auto& c : cases) {
    fs::remove_all(dir_ / "rip");
    fs::create_directory(dir_ / "rip");
    const ProgramRun run = RipDisc(c.args, {{"SONDRIFT_ACCURATERIP_URL", c.base}});
    EXPECT_EQ(run.exitStatus, 0) << c.label << ": " << run.err;
    std::vector<std::string> notes;
    for (const std::string& line : Lines(run.err))
      if (line.rfind("sondrift: ", 0) != 0) notes.push_back(line);
    EXPECT_EQ(notes.size(), c.noteStart ? 1u : 0u) << c.label << ": " << run.err;
    if (c.noteStart && !notes.empty()) {
      EXPECT_EQ(notes[0].rfind(c.noteStart, 0), 0u) << c.label << ": " << notes[0];
    }
    const std::vector<std::string> out = Lines(run.out);
    EXPECT_EQ(std::count(out.begin(), out.end(), c.verdict ? c.verdict : ""), c.verdict ? 3 : 0) << c.label << run.out;
    EXPECT_EQ(out.size(), c.verdict ? 8u : 5u) << c.label << run.out;
    const std::string rip = FileBytes(dir_ / "rip" / "TRACK02.wav");
    EXPECT_GT(rip.size(), 44u) << c.label;
    if (firstRip.empty()) firstRip = rip;
    EXPECT_EQ(rip, firstRip) << c.label;
  }
  EXPECT_EQ(server.Requests(), std::vector<std::string>{"/db" + ServerPath(name)});
  EXPECT_EQ(empty.Requests(), std::vector<std::string>{ServerPath(name)});
}

TEST_F(VerifiedDiscE2E, CredentialsInTheServersAddressAreNeitherToldNorLogged) {
  const std::string name = ResponseName(plan_);
  LocalHttpServer server(std::map<std::string, std::string>{{"/db" + ServerPath(name), ResponseFor(name, 3, 2)}});
  LocalHttpServer empty(std::map<std::string, std::string>{});
  const std::string host = server.BaseUrl().substr(std::string("http://").size());
  for (const std::string& base : {"http://ripper:s3cret@" + host + "/db", "http://ripper:s3cret@" +
                                      empty.BaseUrl().substr(std::string("http://").size()) + "/db"}) {
    fs::remove_all(dir_ / "rip");
    fs::create_directory(dir_ / "rip");
    const ProgramRun run = RipDisc({"--fetch-accuraterip"}, {{"SONDRIFT_ACCURATERIP_URL", base}});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::string log = FileBytes(dir_ / "rip" / "tracks.log");
    EXPECT_NE(log.find("  AccurateRip response: \"fetched from http://127.0.0.1:"), std::string::npos) << log;
    for (const std::string& text : {log, run.out, run.err}) EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  }
  EXPECT_EQ(server.Requests(), std::vector<std::string>{"/db" + ServerPath(name)});
}

}  // namespace
}  // namespace sondrift_tests
