// Tags written into a FLAC file the encoder made: metaflac reads them, flac -t still finds the
// audio and its MD5 whole, a retagging replaces the comments, and a file that is no FLAC stays.
// A CUESHEET block written reads back as it was given.
#include "platform/files/flac_tags.h"

#include <FLAC/stream_encoder.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/exact_copy.h"
#include "platform/files/flac_cue_read.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// A FLAC file of a second of a stereo ramp, as the encoder leaves it (no padding).
void EncodeRamp(const fs::path& path) {
  FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
  ASSERT_NE(encoder, nullptr);
  FLAC__stream_encoder_set_channels(encoder, 2);
  FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
  FLAC__stream_encoder_set_sample_rate(encoder, 44100);
  ASSERT_EQ(FLAC__stream_encoder_init_file(encoder, path.c_str(), nullptr, nullptr), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
  std::vector<FLAC__int32> samples;
  for (int i = 0; i < 44100; ++i) {
    samples.push_back(i % 65536 - 32768);
    samples.push_back(32767 - i % 65536);
  }
  EXPECT_TRUE(FLAC__stream_encoder_process_interleaved(encoder, samples.data(), 44100));
  EXPECT_TRUE(FLAC__stream_encoder_finish(encoder));
  FLAC__stream_encoder_delete(encoder);
}

// What `command` prints, and whether it exited 0.
std::pair<std::string, bool> RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {"", false};
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  return {out, pclose(pipe) == 0};
}

std::string Tags(const fs::path& path) {
  return RunCommand("metaflac --export-tags-to=- '" + path.string() + "'").first;
}

TEST(FlacTags, MetaflacReadsThemAndTheAudioStaysWhole) {
  sondrift_tests::ScratchFolder scratch("sondrift-flac-tags");
  const fs::path file = scratch.path() / "TRACK01.flac";
  EncodeRamp(file);
  const std::vector<files::VorbisComment> tags = {
      {"TITLE", "Blue = Green"}, {"ARTIST", "Ana"}, {"ISRC", ""}, {"TRACKNUMBER", "1"}, {"COMMENT", "Café"}};
  ASSERT_TRUE(files::WriteFlacTags(file.string(), tags).ok());
  // An empty value is left out; a value may hold '=' and UTF-8.
  EXPECT_EQ(Tags(file), "TITLE=Blue = Green\nARTIST=Ana\nTRACKNUMBER=1\nCOMMENT=Café\n");
  EXPECT_TRUE(RunCommand("flac -t -s '" + file.string() + "' 2>&1").second);
  EXPECT_NE(RunCommand("metaflac --list --block-type=PADDING '" + file.string() + "'").first.find("type: 1 (PADDING)"),
            std::string::npos);

  // A retagging replaces every comment and fits the padding left.
  const auto size = fs::file_size(file);
  const std::vector<files::VorbisComment> again = {{"TITLE", "Red"}};
  ASSERT_TRUE(files::WriteFlacTags(file.string(), again).ok());
  EXPECT_EQ(Tags(file), "TITLE=Red\n");
  EXPECT_EQ(fs::file_size(file), size);
  EXPECT_TRUE(RunCommand("flac -t -s '" + file.string() + "' 2>&1").second);
}

// The exact copy's stream has padding for a disc's tags: libFLAC writes them into the file itself
// and makes no second file beside it, which a kill meanwhile would leave.
TEST(FlacTags, AnExactCopyTakesADiscsTagsInPlace) {
  sondrift_tests::ScratchFolder scratch("sondrift-flac-tags-copy");
  const fs::path file = scratch.path() / "TRACK01.flac";
  {
    files::ExactCopy copy(file.string());
    const std::vector<std::uint8_t> audio(588 * 4 * 75, 0x21);
    ASSERT_TRUE(copy.Append(audio));
    ASSERT_TRUE(copy.Finish(true));
  }
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  const std::string title(200, 't'), performer(200, 'p');
  const std::vector<files::VorbisComment> tags = {
      {"TITLE", title}, {"ARTIST", performer}, {"ALBUM", title}, {"ALBUMARTIST", performer},
      {"TRACKNUMBER", "1"}, {"TRACKTOTAL", "99"}, {"ISRC", "USRC17607839"}, {"BARCODE", "0724384960650"},
      {"MUSICBRAINZ_DISCID", "lwHl8fGzJyLXQR33ug60E8jhf4k-"}, {"RIPSTATUS", "verified"},
      {"ACCURATERIP", "v1 0x12345678, v2 0x9abcdef0, confidence 200"}};
  ASSERT_TRUE(files::WriteFlacTags(file.string(), tags).ok());
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(sondrift_tests::Listing(scratch.path()), std::vector<std::string>{"TRACK01.flac"});
  EXPECT_EQ(Tags(file).rfind("TITLE=" + title + "\n", 0), 0u);
  EXPECT_TRUE(RunCommand("flac -t -s '" + file.string() + "' 2>&1").second);
}

TEST(FlacTags, AFileThatIsNoFlacIsRefusedAndStays) {
  sondrift_tests::ScratchFolder scratch("sondrift-flac-tags");
  const fs::path file = scratch.path() / "TRACK01.flac";
  std::ofstream(file) << "RIFF not a FLAC stream";
  const std::vector<files::VorbisComment> tags = {{"TITLE", "x"}};
  const platform::Status written = files::WriteFlacTags(file.string(), tags);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().rfind(file.string() + ": cannot write its tags: ", 0), 0u) << written.error();
  EXPECT_EQ(fs::file_size(file), 22u);
  const platform::Status absent = files::WriteFlacTags((scratch.path() / "none.flac").string(), tags);
  EXPECT_FALSE(absent.ok());
  EXPECT_FALSE(fs::exists(scratch.path() / "none.flac"));
}

TEST(FlacTags, ANameLibFlacRefusesLeavesTheFileAsItWas) {
  sondrift_tests::ScratchFolder scratch("sondrift-flac-tags");
  const fs::path file = scratch.path() / "TRACK01.flac";
  EncodeRamp(file);
  const std::string before = Tags(file);
  const std::vector<files::VorbisComment> tags = {{"TITLE", "x"}, {"BAD=NAME", "y"}};
  EXPECT_FALSE(files::WriteFlacTags(file.string(), tags).ok());
  EXPECT_EQ(Tags(file), before);
  EXPECT_TRUE(RunCommand("flac -t -s '" + file.string() + "' 2>&1").second);
}

// A CD's table in a CUESHEET block: metaflac gives it back as a sheet, with the catalog, ISRCs,
// INDEX 00 and 01; written again, the block is replaced, not added; a table off the sector grid
// is refused and the file stays as it was.
TEST(FlacTags, ACueSheetBlockIsTheDiscsTable) {
  sondrift_tests::ScratchFolder scratch("sondrift-flac-tags");
  const fs::path file = scratch.path() / "disc.flac";
  EncodeRamp(file);  // 44100 samples: 75 sectors
  files::FlacCueSheet sheet;
  sheet.catalog = "0761234567890";
  sheet.tracks = {{0, 1, "", true, false, {{0, 0}, {10 * 588, 1}}},
                  {40 * 588, 2, "USABC1234567", true, true, {{0, 1}}},
                  {60 * 588, 3, "", true, false, {{0, 0}, {5 * 588, 1}}}};
  sheet.leadOut = 44100;
  const std::vector<files::VorbisComment> tags = {{"ALBUM", "Colours"}};
  ASSERT_TRUE(files::WriteFlacTags(file.string(), tags, &sheet).ok());
  const std::string exported = "metaflac --export-cuesheet-to=- '" + file.string() + "'";
  const std::string expected =
      "CATALOG 0761234567890\n"
      "FILE \"" + file.string() + "\" FLAC\n"
      "  TRACK 01 AUDIO\n"
      "    INDEX 00 00:00:00\n"
      "    INDEX 01 00:00:10\n"
      "  TRACK 02 AUDIO\n"
      "    FLAGS PRE\n"
      "    ISRC USABC1234567\n"
      "    INDEX 01 00:00:40\n"
      "  TRACK 03 AUDIO\n"
      "    INDEX 00 00:00:60\n"
      "    INDEX 01 00:00:65\n"
      "REM FLAC__lead-in 88200\n"
      "REM FLAC__lead-out 170 44100\n";
  EXPECT_EQ(RunCommand(exported).first, expected);
  EXPECT_TRUE(RunCommand("flac -t -s '" + file.string() + "' 2>&1").second);
  EXPECT_EQ(Tags(file), "ALBUM=Colours\n");

  sheet.tracks.pop_back();
  ASSERT_TRUE(files::WriteFlacTags(file.string(), tags, &sheet).ok());
  const std::string blocks = RunCommand("metaflac --list --block-type=CUESHEET '" + file.string() + "'").first;
  EXPECT_EQ(blocks.find("type: 5 (CUESHEET)"), blocks.rfind("type: 5 (CUESHEET)")) << blocks;
  EXPECT_EQ(RunCommand(exported).first.find("TRACK 03"), std::string::npos);

  // Each table breaks a rule a CD keeps.
  const struct {
    const char* what;
    files::FlacCueSheet sheet;
  } broken[] = {
      {"a track off the sector grid", {"", 88200, {{0, 1, "", true, false, {{1, 1}}}}, 44100}},
      {"an index off the sector grid", {"", 88200, {{0, 1, "", true, false, {{0, 0}, {100, 1}}}}, 44100}},
      {"the lead-out off the sector grid", {"", 88200, {{0, 1, "", true, false, {{0, 1}}}}, 44099}},
      {"a track without an index", {"", 88200, {{0, 1, "", true, false, {}}}, 44100}},
  };
  const std::string before = RunCommand(exported).first;
  for (const auto& c : broken) {
    const platform::Status written = files::WriteFlacTags(file.string(), tags, &c.sheet);
    EXPECT_FALSE(written.ok()) << c.what;
    EXPECT_EQ(RunCommand(exported).first, before) << c.what;
  }
}

// A sheet as text, every field of it, to compare two.
std::string Shown(const files::FlacCueSheet& sheet) {
  std::string text = sheet.catalog + " in " + std::to_string(sheet.leadIn) + " out " + std::to_string(sheet.leadOut) + "\n";
  for (const files::FlacCueTrack& t : sheet.tracks) {
    text += std::to_string(t.number) + " at " + std::to_string(t.offset) + " " + t.isrc + (t.audio ? " audio" : " data") +
            (t.preEmphasis ? " pre" : "") + ":";
    for (const files::FlacCueIndex& index : t.indices) text += " " + std::to_string(index.number) + "@" + std::to_string(index.offset);
    text += "\n";
  }
  return text;
}

// What ReadFlacCueSheet gives: the block as written (ISRCs, pre-emphasis, indices, the lead-out
// apart), none for a file without one, a reason for a file that is no FLAC.
TEST(FlacTags, ACueSheetBlockReadsBackAsWritten) {
  sondrift_tests::ScratchFolder scratch("sondrift-flac-tags");
  const fs::path file = scratch.path() / "disc.flac";
  EncodeRamp(file);
  const platform::Result<std::optional<files::FlacCueSheet>> none = files::ReadFlacCueSheet(file.string());
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(none->has_value());
  files::FlacCueSheet sheet;
  sheet.catalog = "0761234567890";
  sheet.tracks = {{0, 1, "", true, false, {{0, 0}, {10 * 588, 1}}},
                  {40 * 588, 2, "USABC1234567", true, true, {{0, 1}}},
                  {60 * 588, 3, "", true, false, {{0, 0}, {5 * 588, 1}}}};
  sheet.leadOut = 44100;
  ASSERT_TRUE(files::WriteFlacTags(file.string(), {}, &sheet).ok());
  const platform::Result<std::optional<files::FlacCueSheet>> read = files::ReadFlacCueSheet(file.string());
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ(Shown(**read), Shown(sheet));

  sondrift_tests::WriteFileBytes(scratch.path() / "not.flac", "RIFF....WAVE");
  EXPECT_FALSE(files::ReadFlacCueSheet((scratch.path() / "not.flac").string()).ok());
  EXPECT_FALSE(files::ReadFlacCueSheet((scratch.path() / "absent.flac").string()).ok());
}

}  // namespace
