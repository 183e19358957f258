// sondrift-disc checked against the CUETools database end to end: an answer holding the CRCs
// zlib computes here over the ranges the database takes (the disc's first 5880 samples and its
// last 5880 plus its length modulo 5880 left out) confirms every track and the disc.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/file_bytes.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/test_disc.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

std::string Hex(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

std::uint32_t ZlibCrc(const std::vector<std::uint8_t>& audio, std::uint64_t fromSample, std::uint64_t toSample) {
  return static_cast<std::uint32_t>(crc32(0, audio.data() + fromSample * 4, static_cast<uInt>((toSample - fromSample) * 4)));
}

TEST(CtdbDiscE2E, AnAnswerOfTheDiscsCrcsConfirmsEveryTrackAndTheDisc) {
  const ScratchFolder dir("ctdb-e2e");
  fs::create_directories(dir / "rip");
  const test_disc::DiscPlan plan{{{600, 0}, {450, 75}, {525, 0}}, "", {}, 21};
  test_disc::WriteImage(plan, (dir / "disc.cue").string());
  const test_disc::Layout layout = test_disc::LayoutOf(plan);
  const std::int32_t first = layout.trackStarts.front();
  const std::vector<std::uint8_t> audio =
      test_disc::SectorBytes(plan, first, static_cast<std::uint32_t>(layout.leadOut - first));
  const std::uint64_t samples = audio.size() / 4, end = samples - (5880 + samples % 5880);
  std::string tracks, otherTracks;
  for (std::size_t t = 0; t < layout.trackStarts.size(); ++t) {
    const std::uint64_t from = std::max<std::uint64_t>((layout.trackStarts[t] - first) * 588ull, 5880);
    const std::uint64_t to = std::min<std::uint64_t>(
        t + 1 < layout.trackStarts.size() ? (layout.trackStarts[t + 1] - first) * 588ull : samples, end);
    const std::uint32_t crc = ZlibCrc(audio, from, to);
    tracks += (t ? " " : "") + Hex(crc);
    otherTracks += (t ? " " : "") + Hex(t == 1 ? crc ^ 1 : crc);
  }
  const std::string discCrc = Hex(ZlibCrc(audio, 5880, end));
  std::ofstream(dir / "answer.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                       "<ctdb xmlns=\"http://db.cuetools.net/ns/mmd-1.0#\">\n"
                                       "  <entry confidence=\"5\" crc32=\"" << discCrc << "\" stride=\"5880\" trackcrcs=\""
                                    << tracks << "\" />\n  <entry confidence=\"2\" crc32=\"00000001\" trackcrcs=\""
                                    << otherTracks << "\" />\n</ctdb>\n";

  ProgramOptions options;
  options.args = {"--ctdb", (dir / "answer.xml").string(), (dir / "disc.cue").string()};
  options.workingDirectory = (dir / "rip").string();
  const ProgramRun run = RunProgram(SondriftDiscPath(), options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::string log = FileBytes(dir / "rip" / "tracks.log");
  EXPECT_NE(log.find("\nverdict: \"good: 3 of 3 audio tracks ripped completely, 3 accurate by CTDB\"\n"),
            std::string::npos) << log;
  EXPECT_NE(log.find("  disc CRC: \"" + discCrc + "\"\n  disc confidence: 5\n"), std::string::npos) << log;
  // Track 2 matches only the first entry; tracks 1 and 3 both.
  EXPECT_NE(log.find("      confidence: 7\n    - number: 2\n      CRC: \"" + tracks.substr(9, 8) + "\"\n      confidence: 5\n"),
            std::string::npos) << log;
  // Each track's word on standard output, beside AccurateRip's.
  const std::string seven = "        complete; AccurateRip: not checked; CTDB: accurate (confidence 7)\n";
  EXPECT_NE(run.out.find("TRACK01.wav\n" + seven), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("TRACK02.wav\n        complete; AccurateRip: not checked; CTDB: accurate (confidence 5)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("TRACK03.wav\n" + seven), std::string::npos) << run.out;

  // Track 2 alone: checked where the database keeps it, the second of the disc's tracks; no disc
  // CRC of a part of the disc.
  fs::remove_all(dir / "rip");
  fs::create_directories(dir / "rip");
  options.args.push_back("2");
  const ProgramRun alone = RunProgram(SondriftDiscPath(), options);
  ASSERT_EQ(alone.exitStatus, 0) << alone.err;
  EXPECT_NE(alone.out.find("        complete; AccurateRip: not checked; CTDB: accurate (confidence 5)\n"), std::string::npos)
      << alone.out;
  const std::string aloneLog = FileBytes(dir / "rip" / "tracks.log");
  EXPECT_NE(aloneLog.find("  disc CRC: null\n  disc confidence: 0\n  tracks:\n    - number: 2\n      CRC: \"" +
                          tracks.substr(9, 8) + "\"\n      confidence: 5\n"),
            std::string::npos)
      << aloneLog;
  EXPECT_NE(aloneLog.find("\nverdict: \"good: 1 of 1 audio tracks ripped completely, 1 accurate by CTDB\"\n"),
            std::string::npos)
      << aloneLog;

  // The whole disc after it: track 2 kept with the CRC its entry gives, the others ripped, and the
  // disc CRC joined from all three.
  options.args.pop_back();
  const ProgramRun rest = RunProgram(SondriftDiscPath(), options);
  ASSERT_EQ(rest.exitStatus, 0) << rest.err;
  EXPECT_NE(rest.out.find("        kept; AccurateRip: not checked; CTDB: accurate (confidence 5)\n"), std::string::npos)
      << rest.out;
  EXPECT_NE(rest.out.find("TRACK03.wav\n" + seven), std::string::npos) << rest.out;
  const std::string restLog = FileBytes(dir / "rip" / "tracks.log");
  EXPECT_NE(restLog.find("  disc CRC: \"" + discCrc + "\"\n  disc confidence: 5\n"), std::string::npos) << restLog;
  EXPECT_NE(restLog.find("\nverdict: \"good: 3 of 3 audio tracks ripped completely, 3 accurate by CTDB\"\n"),
            std::string::npos)
      << restLog;
}

}  // namespace
}  // namespace sondrift_tests
