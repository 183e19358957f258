// sondrift-disc against a response of another pressing of the disc: the same audio shifted by
// some samples. Every track is "accurate at pressing offset +N" and the disc says so once; the
// files are those of a plain rip; a response of other audio is accurate at no offset. The
// responses are made here from the image's audio with sum code of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/text_lines.h"
#include "tests/test_disc.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

// How a response's entry for a track is made: from the audio of the disc of seed `seed`, its
// track starting `shift` samples later than this disc's, at `confidence`; v2 or v1.
struct Pressing {
  std::int32_t shift = 0;
  int version = 2;
  std::uint8_t confidence = 5;
  std::uint64_t seed = 21;
};

class PressingDiscE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = (dir_ / "disc.cue").string();
    test_disc::WriteImage(plan_, image_);
    ProgramOptions info;
    info.args = {"--info", image_};
    const ProgramRun told = RunProgram(SondriftDiscPath(), info);
    ASSERT_EQ(told.exitStatus, 0) << told.err;
    const std::size_t at = told.out.find("\nAccurateRip ") + 13;
    responseName_ = told.out.substr(at, told.out.find('\n', at) - at);
  }

  // A response of one submission for this disc, each track's entry made as `pressings` says.
  std::string Response(const std::vector<Pressing>& pressings) const {
    unsigned count = 0, id1 = 0, id2 = 0, freedb = 0;
    EXPECT_EQ(std::sscanf(responseName_.c_str(), "dBAR-%3u-%8x-%8x-%8x.bin", &count, &id1, &id2, &freedb), 4);
    std::string bytes;
    const auto word = [&](std::uint32_t w) {
      for (int i = 0; i < 4; ++i) bytes += static_cast<char>(w >> (8 * i));
    };
    bytes += static_cast<char>(count);
    word(id1), word(id2), word(freedb);
    const test_disc::Layout layout = test_disc::LayoutOf(plan_);
    for (std::size_t t = 0; t < layout.trackStarts.size(); ++t) {
      const Pressing& p = pressings[t];
      test_disc::DiscPlan source = plan_;
      source.seed = p.seed;
      const std::int32_t end = t + 1 < layout.trackStarts.size() ? layout.trackStarts[t + 1] : layout.leadOut;
      const std::size_t samples = static_cast<std::size_t>(end - layout.trackStarts[t]) * 588;
      const std::vector<std::uint8_t> audio =
          test_disc::StreamBytes(source, (std::int64_t{layout.trackStarts[t]} * 588 + p.shift) * 4, samples * 4);
      const auto sample = [&](std::size_t i) {
        return std::uint32_t{audio[4 * i]} | std::uint32_t{audio[4 * i + 1]} << 8 |
               std::uint32_t{audio[4 * i + 2]} << 16 | std::uint32_t{audio[4 * i + 3]} << 24;
      };
      // The first track from its 2940th sample, the last to 2940 samples before its end.
      const std::size_t first = t == 0 ? 2940 : 1;
      const std::size_t last = t + 1 == layout.trackStarts.size() ? samples - 2940 : samples;
      std::uint32_t v1 = 0, v2 = 0, frame = 0;
      for (std::size_t i = first; i <= last; ++i) {
        const std::uint64_t product = std::uint64_t{sample(i - 1)} * i;
        v1 += static_cast<std::uint32_t>(product);
        v2 += static_cast<std::uint32_t>(product) + static_cast<std::uint32_t>(product >> 32);
      }
      // A track of 450 frames or fewer has none (track 2 here): its v2 entry at +12 is found at
      // the offset track 1 matched at.
      if (samples >= 451 * 588)
        for (std::size_t i = 1; i <= 588; ++i) frame += sample(450 * 588 + i - 1) * static_cast<std::uint32_t>(i);
      bytes += static_cast<char>(p.confidence), word(p.version == 2 ? v2 : v1), word(frame);
    }
    return bytes;
  }

  // A rip into an emptied folder (else the folder as an earlier rip left it) checked against
  // `response`.
  ProgramRun RipAgainst(const std::string& response, bool emptied = true, const std::vector<std::string>& more = {}) const {
    const fs::path file = dir_ / "response.bin";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << response;
    if (emptied) {
      fs::remove_all(dir_ / "rip");
      fs::create_directory(dir_ / "rip");
    }
    ProgramOptions options;
    options.args = {"--accuraterip", file.string()};
    options.args.insert(options.args.end(), more.begin(), more.end());
    options.args.push_back(image_);
    options.workingDirectory = (dir_ / "rip").string();
    return RunProgram(SondriftDiscPath(), options);
  }

  const test_disc::DiscPlan plan_{{{600, 0}, {450, 75}, {525, 0}}, "", {}, 21};
  const ScratchFolder dir_{"sondrift-pressing"};
  std::string image_, responseName_;
};

TEST_F(PressingDiscE2E, EveryTrackOfAnotherPressingIsAccurateAtItsOffsetAndTheDiscSaysSoOnce) {
  const std::string every12 = "every track accurate at pressing offset +12: another pressing of the disc, or a read "
                              "offset 12 samples off";
  const std::string everyMinus12 = "every track accurate at pressing offset -12: another pressing of the disc, or a read "
                                   "offset 12 samples off";
  const std::string good = "good: 3 of 3 audio tracks ripped completely, 3 accurate by AccurateRip";
  const Pressing at0{0}, at12{12}, atMinus12{-12, 1, 3}, other{12, 2, 5, 22};
  const struct {
    const char* what;
    std::vector<Pressing> pressings;
    std::vector<std::string> verdicts;  // each track's
    std::string discLine;               // the disc's pressing, or empty for none
    std::string verdict;
  } cases[] = {
      {"at the drive's offset", {at0, at0, at0}, {"accurate (v2, confidence 5)", "accurate (v2, confidence 5)", "accurate (v2, confidence 5)"}, "", good},
      {"+12",
       {at12, at12, at12},
       {"accurate at pressing offset +12 (v2, confidence 5)", "accurate at pressing offset +12 (v2, confidence 5)",
        "accurate at pressing offset +12 (v2, confidence 5)"},
       every12,
       good},
      {"-12, v1",
       {atMinus12, atMinus12, atMinus12},
       {"accurate at pressing offset -12 (v1, confidence 3)", "accurate at pressing offset -12 (v1, confidence 3)",
        "accurate at pressing offset -12 (v1, confidence 3)"},
       everyMinus12,
       good},
      {"one track of another pressing", {at0, at0, at12},
       {"accurate (v2, confidence 5)", "accurate (v2, confidence 5)", "accurate at pressing offset +12 (v2, confidence 5)"},
       "",
       good},
      {"other audio, shifted", {other, other, other}, {"not accurate", "not accurate", "not accurate"}, "",
       "not proven: track 01: not accurate; track 02: not accurate; track 03: not accurate"},
  };
  std::map<std::string, std::string> files;
  for (const auto& c : cases) {
    const ProgramRun run = RipAgainst(Response(c.pressings));
    ASSERT_EQ(run.exitStatus, 0) << c.what << ": " << run.err;
    EXPECT_EQ(run.err.find("for another pressing"), std::string::npos) << c.what << ": " << run.err;
    const std::vector<std::string> out = Lines(run.out);
    const std::string log = FileBytes(dir_ / "rip" / "tracks.log");
    for (std::size_t t = 0; t < 3; ++t) {
      EXPECT_NE(run.out.find("        complete; AccurateRip: " + c.verdicts[t] + "\n"), std::string::npos)
          << c.what << " " << t << "\n" << run.out;
      EXPECT_NE(log.find("    AccurateRip: \"" + c.verdicts[t] + "\"\n"), std::string::npos) << c.what << "\n" << log;
    }
    EXPECT_EQ(Count(log, "\npressing: "), c.discLine.empty() ? 0u : 1u) << c.what << "\n" << log;
    EXPECT_EQ(std::count(out.begin(), out.end(), c.discLine), c.discLine.empty() ? 0 : 1) << c.what << "\n" << run.out;
    if (!c.discLine.empty()) {
      EXPECT_NE(log.find("\npressing: \"" + c.discLine + "\"\n"), std::string::npos) << c.what << "\n" << log;
      EXPECT_EQ(out.back(), c.discLine) << c.what;
    }
    EXPECT_NE(log.find("\nverdict: \"" + c.verdict + "\"\n"), std::string::npos) << c.what << "\n" << log;
    // The track's own claims are the plain rip's: its files and their CRCs.
    static const std::regex claims("\n    (copy CRC|file CRC): [^\n]*");
    std::string claimed;
    for (std::sregex_iterator it(log.begin(), log.end(), claims), end; it != end; ++it) claimed += it->str();
    files[c.what] = claimed + FileBytes(dir_ / "rip" / "TRACK02.wav");
  }
  for (const auto& [what, claimed] : files) EXPECT_EQ(claimed, files.begin()->second) << what;
}

TEST_F(PressingDiscE2E, ARerunKeepsTheTracksOfAnotherPressingAccurateAtItsOffset) {
  // The kept tracks' entries give the sums at the read offset: the disc is read again for them as
  // for a rip, and the kept files stay as they are.
  const std::string response = Response({{12}, {12}, {12}});
  ASSERT_EQ(RipAgainst(response).exitStatus, 0);
  const std::string track2 = FileBytes(dir_ / "rip" / "TRACK02.wav");
  const ProgramRun rerun = RipAgainst(response, false);
  ASSERT_EQ(rerun.exitStatus, 0) << rerun.err;
  EXPECT_EQ(rerun.err, "");
  const std::string kept = "        kept; AccurateRip: accurate at pressing offset +12 (v2, confidence 5)";
  const std::vector<std::string> out = Lines(rerun.out);
  EXPECT_EQ(std::count(out.begin(), out.end(), kept), 3) << rerun.out;
  const std::string log = FileBytes(dir_ / "rip" / "tracks.log");
  EXPECT_EQ(Count(log, "    AccurateRip: \"accurate at pressing offset +12 (v2, confidence 5)\"\n"), 3u) << log;
  EXPECT_NE(log.find("\npressing: \"every track accurate at pressing offset +12: "), std::string::npos) << log;
  EXPECT_NE(log.find("\nverdict: \"good: 3 of 3 audio tracks ripped completely, 3 accurate by AccurateRip\"\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(FileBytes(dir_ / "rip" / "TRACK02.wav"), track2);
}

TEST_F(PressingDiscE2E, TheTracksOfADiscImageOfAnotherPressingAreAccurateAtItsOffset) {
  // --image reads the disc in one run; each track's part misses at the read offset and is read
  // again as a track ripped on its own is.
  // Before "--", the suite's own --format wav32 is not added (tests/support/run_program.h).
  const ProgramRun run = RipAgainst(Response({{12}, {12}, {12}}), true, {"--image", "--"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err.find("for another pressing"), std::string::npos) << run.err;
  const std::string log = FileBytes(dir_ / "rip" / "tracks.log");
  EXPECT_EQ(Count(log, "    AccurateRip: \"accurate at pressing offset +12 (v2, confidence 5)\"\n"), 3u) << log;
  const std::string disc = "every track accurate at pressing offset +12: another pressing of the disc, or a read offset 12 "
                           "samples off";
  EXPECT_NE(log.find("\npressing: \"" + disc + "\"\n"), std::string::npos) << log;
  EXPECT_TRUE(run.out.ends_with(disc + "\n")) << run.out;
}

}  // namespace
}  // namespace sondrift_tests
