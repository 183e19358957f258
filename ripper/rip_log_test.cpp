// The rip log: disc text of any bytes stays one quoted YAML scalar, a log written mid-rip tells
// only what was done, and the disc's verdict names what keeps it from being proven.
#include <gtest/gtest.h>

#include "ripper/rip_log.h"

#include "platform/sha256.h"
#include "ripper/yaml_text.h"

namespace {

TEST(YamlQuoted, AnyBytesBecomeOneDoubleQuotedScalar) {
  const struct {
    std::string text;
    const char* quoted;
  } cases[] = {
      {"Plain", "\"Plain\""},
      {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
      {"two\nlines\ttab\r", "\"two\\x0alines\\x09tab\\x0d\""},
      {std::string("nul\0end", 7), "\"nul\\x00end\""},
      {"Über café ♪ 🎵", "\"Über café ♪ 🎵\""},
      {"Latin-1 \xe9t\xe9", "\"Latin-1 \\xe9t\\xe9\""},
      {"cut \xc3", "\"cut \\xc3\""},
      {"overlong \xc0\xaf", "\"overlong \\xc0\\xaf\""},
      {"C1 \xc2\x85 and \xe2\x80\xa8", "\"C1 \\u0085 and \\u2028\""},
      {"bom \xef\xbb\xbf del \x7f", "\"bom \\ufeff del \\x7f\""},
      {"# not: a comment - [x]", "\"# not: a comment - [x]\""},
  };
  for (const auto& c : cases) EXPECT_EQ(YamlQuoted(c.text), c.quoted) << c.text;
}

struct Fixture {
  Album album;
  AccurateRipLookup lookup;
  RipLog log;
  Fixture() {
    album.catalog = "0761234567890";
    album.title = "A\n\"title\"";
    album.leadOut = 1500;
    album.tracks = {AlbumTrack{1, 0, 750, true, 0x02, 0, {"One", "", ""}, "TRACK01.wav"},
                    AlbumTrack{2, 750, 750, true, 0x01, 700, {}, "TRACK02.wav"}};
    log.album = &album;
    log.ids = ComputeDiscIds({{0, true}, {750, true}}, 1500);
    log.lookup = &lookup;
    log.settings = {"1.3 Beta", "2026-01-01T00:00:00Z", "disc.cue", "", 667, {true, 4}};
    log.tracks = {TrackLog{}, TrackLog{}};
    log.tracks[1].track = 1;
  }
};

TrackRip Verified() {
  console::RunRecord summary;
  summary.audio = true;
  summary.sectors = 750;
  summary.readCrc = 0xabcdef01;
  summary.accurateRip = console::AccurateRipSums{1, 2};
  summary.text = "complete";
  const RipResult read{RipEnding::kComplete, "", 0, summary};
  TrackRip rip;
  rip.outcome = TrackRip::Outcome::kVerified;
  rip.reads = {read, read};
  return rip;
}

TEST(RipLogText, AMidRipLogTellsOnlyWhatWasDone) {
  Fixture f;
  f.log.tracks[0].rip = Verified();
  f.log.tracks[0].peak = 0.5;
  const std::string text = RipLogText(f.log);
  EXPECT_TRUE(IsOwnRipLog(text));
  EXPECT_NE(text.find("  title: \"A\\x0a\\\"title\\\"\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nread offset: 667\n"), std::string::npos) << text;
  EXPECT_NE(text.find("      pregap: 50\n      flags: [audio, pre-emphasis]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("      flags: [audio, copy permitted]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  AccurateRip file: \"" + AccurateRipFileName(f.log.ids) + "\"\n"), std::string::npos);
  EXPECT_NE(text.find("    test CRC: \"abcdef01\"\n    copy CRC: \"abcdef01\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    reads: 2\n    AccurateRip v1: \"00000001\"\n    AccurateRip v2: \"00000002\"\n"
                      "    AccurateRip: \"not checked\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("    peak: 0.500000\n    status: \"verified in 2 reads\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  - number: 2\n    file: \"TRACK02.wav\"\n    start: 750\n    sectors: 750\n"
                      "    status: \"not ripped\"\n"),
            std::string::npos)
      << text;
  // The last line holds the SHA-256 of the text before it.
  const std::size_t last = text.rfind("\nSHA-256: \"");
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(text.substr(last + 1), "SHA-256: \"" + platform::Sha256Hex(text.substr(0, last + 1)) + "\"\n");
  EXPECT_NE(text.find("\nverdict: \"in progress or interrupted: 1 of 2 audio tracks read\"\n"), std::string::npos)
      << text;
  EXPECT_FALSE(IsOwnRipLog("tool: sondrift-disc\n# sondrift-disc rip log\n"));
}

TEST(DiscVerdict, NamesWhatKeepsTheDiscFromBeingProven) {
  Fixture f;
  f.log.finished = true;
  f.log.tracks[0].rip = Verified();
  f.log.tracks[1].rip = Verified();
  EXPECT_EQ(DiscVerdict(f.log), "good: 2 of 2 audio tracks verified by test and copy");
  f.lookup.state = AccurateRipLookup::State::kHave;
  f.log.tracks[0].verdict = {AccurateRipVerdict::Kind::kAccurate, 2, 4};
  EXPECT_EQ(DiscVerdict(f.log), "good: 2 of 2 audio tracks verified by test and copy, 1 accurate by AccurateRip");
  f.log.tracks[0].rip->outcome = TrackRip::Outcome::kUnverified;
  f.log.tracks[1].verdict.kind = AccurateRipVerdict::Kind::kNotAccurate;
  EXPECT_EQ(DiscVerdict(f.log),
            "not proven: track 01: unverified: 2 reads, no two agree; track 02: not accurate");
  f.log.tracks[1].rip.reset();
  EXPECT_EQ(DiscVerdict(f.log), "not proven: track 01: unverified: 2 reads, no two agree; track 02: not ripped");
}

}  // namespace
