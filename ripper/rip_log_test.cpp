// The rip log: disc text of any bytes stays one quoted YAML scalar and reads back as it was, a
// log written mid-rip tells only what was done, its fields read back as written (no entry taking
// the sections after the tracks), each kept file is told as it was read back (an exact copy, a
// 32 kHz WAV, both), and the disc's verdict names what keeps it from being proven.
#include <gtest/gtest.h>

#include "ripper/rip_log.h"

#include "platform/sha256.h"
#include "ripper/rip_log_fields.h"
#include "ripper/track_files.h"
#include "ripper/yaml_text.h"

namespace {

TEST(YamlQuoted, AnyBytesBecomeOneDoubleQuotedScalar) {
  const struct {
    // A std::string, because the case with a NUL inside has to give its length of 7; a plain
    // character pointer would end the text at "nul".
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

TEST(YamlUnquoted, GivesBackWhatWasQuotedAndRefusesWhatWasNot) {
  for (const std::string& text : {std::string("Plain"), std::string("say \"hi\" \\ bye \\"), std::string("two\nlines\ttab\r"),
                                 std::string("nul\0end", 7), std::string("Über café ♪ 🎵"), std::string("Latin-1 \xe9t\xe9"),
                                 std::string("cut \xc3"), std::string("C1 \xc2\x85 and \xe2\x80\xa8"),
                                 std::string("bom \xef\xbb\xbf del \x7f"), std::string()})
    EXPECT_EQ(YamlUnquoted(YamlQuoted(text)), text) << YamlQuoted(text);
  for (const char* quoted : {"\"open", "plain", "\"", "\"inner \" quote\"", "\"bad \\q\"", "\"short \\x4\"",
                             "\"short \\u00e\"", "\"ends \\\""})
    EXPECT_EQ(YamlUnquoted(quoted), std::nullopt) << quoted;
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

// Each kept file of a track is told as it was read back: the entry's own lines describe its file
// (the exact copy when there is one, else the 32 kHz WAV), a 32 kHz WAV beside a copy has a
// section of its own, and a file not read back is not described; the file CRC is of a kept
// 32 kHz WAV only. A log of 32 kHz files only,
// old or new, is still known as one.
TEST(RipLogText, EachKeptFileIsToldAsReadBack) {
  const files::AudioFileFacts flac{files::AudioFileFormat::kFlac, 44100, 16, 2, 750 * 2352, 0xabcdef01, {0xab, 0x01}};
  const files::AudioFileFacts wav32{files::AudioFileFormat::kWav, 32000, 16, 2, 750 * 1280, 0x12345678, {}};
  const std::string copyLines =
      "    format: FLAC\n    sample rate: 44100\n    bits: 16\n    channels: 2\n    decoded CRC: \"abcdef01\"\n"
      "    FLAC MD5: \"ab010000000000000000000000000000\"\n";
  const std::string wavLines = "    sample rate: 32000\n    bits: 16\n    channels: 2\n    decoded CRC: \"12345678\"\n";
  const struct {
    const char* what;
    const char* copyName;
    bool keepWav;
    bool wavReadBack;
    const char* fileCrc;    // of the kept 32 kHz WAV
    std::string lines;      // after the file CRC, up to the peak
    bool wav32Only;
    const char* sampleRate;  // the entry's own
  } cases[] = {
      {"a FLAC copy", "TRACK01.flac", false, false, "null", copyLines, false, "44100"},
      {"a 32 kHz WAV", "", true, true, "\"12345678\"", "    format: WAV\n" + wavLines + "    FLAC MD5: null\n", true, "32000"},
      {"a 32 kHz WAV not read back", "", true, false, "\"12345678\"", "", true, ""},
      {"a FLAC copy and a 32 kHz WAV", "TRACK01.flac", true, true, "\"12345678\"",
       copyLines + "    32 kHz WAV:\n      file: \"TRACK01.wav\"\n      sample rate: 32000\n      bits: 16\n      channels: 2\n"
                       "      decoded CRC: \"12345678\"\n",
       false, "44100"},
  };
  for (const auto& c : cases) {
    Fixture f;
    AlbumTrack& track = f.album.tracks[0];
    track.wavName = "TRACK01.wav";
    track.copyName = c.copyName;
    track.keepWav = c.keepWav;
    track.fileName = track.copyName.empty() ? track.wavName : track.copyName;
    f.log.tracks[0].rip = Verified();
    f.log.tracks[0].rip->reads[1].summary->fileCrc = 0x12345678;
    f.log.tracks[0].copyFacts = track.copyName.empty() ? std::nullopt : std::optional(flac);
    if (c.wavReadBack) f.log.tracks[0].wavFacts = wav32;
    f.log.tracks[0].peak = 0.5;
    const std::string text = RipLogText(f.log);
    EXPECT_NE(text.find("    file CRC: " + std::string(c.fileCrc) + "\n" + c.lines + "    peak: 0.500000\n"), std::string::npos) << c.what << "\n" << text;
    EXPECT_EQ(IsRipOfWav32Only(text), c.wav32Only) << c.what;
    EXPECT_EQ(EntryValue(LogTrackEntries(text).at(0), "sample rate"), c.sampleRate) << c.what;
    EXPECT_EQ(YamlUnquoted(EntryValue(LogTrackEntries(text).at(0), "file")), track.fileName) << c.what;
  }
}

// The fields read back are those written; the last entry ends where the tracks list does, before
// the suspicious positions and the verdict (which an entry written again would otherwise repeat).
TEST(RipLogFields, ReadBackWhatTheLogWrote) {
  Fixture f;
  f.log.finished = true;
  f.log.tracks[0].rip = Verified();
  f.log.tracks[1].rip = Verified();
  f.log.tracks[1].unreadable = {{800, 801}};
  const std::string text = RipLogText(f.log);
  const std::vector<std::string> entries = LogTrackEntries(text);
  ASSERT_EQ(entries.size(), 2u) << text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(ListedNumber(entries[i]), static_cast<int>(i + 1)) << entries[i];
    EXPECT_EQ(EntryValue(entries[i], "copy CRC"), "\"abcdef01\"") << entries[i];
    EXPECT_EQ(QuotedHex(EntryValue(entries[i], "copy CRC")), 0xabcdef01u);
    EXPECT_EQ(EntrySums(entries[i]), (console::AccurateRipSums{1, 2})) << entries[i];
    EXPECT_EQ(entries[i].find("suspicious positions:"), std::string::npos) << entries[i];
    EXPECT_EQ(entries[i].find("verdict:"), std::string::npos) << entries[i];
  }
  EXPECT_NE(entries[1].find("\n      - {track: 2, kind: unreadable, sectors: \"800-801\", at: \"00:00.50\"}\n"), std::string::npos)
      << entries[1];
  EXPECT_TRUE(entries[1].ends_with("\n")) << entries[1];
  const std::optional<std::string> disc = LogDiscSection(text);
  ASSERT_TRUE(disc);
  EXPECT_EQ(LogLineValue(*disc, "  ", "lead-out"), "1500");
  const std::vector<std::string> tracks = DiscTrackEntries(*disc);
  ASSERT_EQ(tracks.size(), 2u) << *disc;
  EXPECT_EQ(DiscTrackValue(tracks[1], "start"), "750");
  EXPECT_EQ(DiscTrackValue(tracks[1], "flags"), "[audio, pre-emphasis]");
  EXPECT_EQ(ListedNumber(tracks[1]), 2);
  // A hex value is eight digits in quotes, nothing else.
  for (const char* value : {"null", "\"abcdef0\"", "\"abcdef0g\"", "abcdef01", "\" bcdef01\""})
    EXPECT_EQ(QuotedHex(value), std::nullopt) << value;
}

// The steps build on one log, each changing what the step before left.
TEST(DiscVerdict, NamesWhatKeepsTheDiscFromBeingProven) {
  Fixture f;
  f.log.finished = true;
  f.log.tracks[0].rip = Verified();
  f.log.tracks[1].rip = Verified();
  EXPECT_EQ(DiscVerdict(f.log), "good: 2 of 2 audio tracks verified by test and copy");
  f.lookup.state = AccurateRipLookup::State::kHave;
  f.log.tracks[0].verdict = {AccurateRipVerdict::Kind::kAccurate, 2, 4};
  EXPECT_EQ(DiscVerdict(f.log), "good: 2 of 2 audio tracks verified by test and copy, 1 accurate by AccurateRip");
  // The reads still carry equal CRCs and the track is still marked accurate, yet the disc is not
  // proven: the outcome decides.
  f.log.tracks[0].rip->outcome = TrackRip::Outcome::kUnverified;
  f.log.tracks[1].verdict.kind = AccurateRipVerdict::Kind::kNotAccurate;
  EXPECT_EQ(DiscVerdict(f.log),
            "not proven: track 01: unverified: 2 reads, no two agree; track 02: not accurate");
  // Without a rip the track is "not ripped", although its verdict still says not accurate.
  f.log.tracks[1].rip.reset();
  EXPECT_EQ(DiscVerdict(f.log), "not proven: track 01: unverified: 2 reads, no two agree; track 02: not ripped");
}

}  // namespace
