// sondrift-disc's exact copies end to end, on a generated disc with a hidden track, a pregap,
// CD-TEXT, an ISRC and a catalog number: every file decodes (flac -d) to exactly the disc's
// audio, the CRC-32 the log gives as the copy CRC; flac -t passes; metaflac shows the tags; the
// sheet names the files for cueprint; a second run keeps them; --format and --name take effect,
// and a folder of an earlier 32 kHz rip goes on as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/program_lookup.h"
#include "tests/support/read_checksums_reference.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/test_disc.h"

namespace {

namespace fs = std::filesystem;
using namespace sondrift_tests;

class ExactCopyDiscE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // Track 1's pregap holds the hidden track; track 3 has an INDEX 00.
    test_disc::WriteImage({{{300, 75}, {200, 0}, {150, 60}}, "0761234567890", {}, 7}, (dir_ / "disc.cue").string());
    std::string sheet = FileBytes(dir_ / "disc.cue");
    sheet = "TITLE \"Colours\"\nPERFORMER \"Various\"\n" + sheet;
    sheet = std::regex_replace(sheet, std::regex("  TRACK 01 AUDIO\n"),
                               "  TRACK 01 AUDIO\n    TITLE \"Blue/Green\"\n    PERFORMER \"Ana\"\n    ISRC USABC1234567\n");
    sheet = std::regex_replace(sheet, std::regex("  TRACK 02 AUDIO\n"), "  TRACK 02 AUDIO\n    TITLE \"Red\"\n");
    WriteFileBytes(dir_ / "disc.cue", sheet);
    fs::create_directories(dir_ / "rip");
  }

  ProgramRun Rip(const std::vector<std::string>& args) {
    ProgramOptions options;
    options.args = args;
    // After "--": the suite's own --format wav32 is not added (tests/support/run_program.h).
    options.args.push_back("--");
    options.args.push_back((dir_ / "disc.cue").string());
    options.workingDirectory = (dir_ / "rip").string();
    return RunProgram(SondriftDiscPath(), options);
  }

  // The audio of a kept file as flac decodes it (a FLAC file), or its data (a 44.1 kHz WAV).
  std::string Audio(const std::string& name) {
    const fs::path file = dir_ / "rip" / name;
    if (file.extension() == ".wav") return FileBytes(file).substr(44);
    const fs::path raw = dir_ / "decoded.raw";
    const ProgramRun run = RunProgram(FindOnPath("flac"), {.args = {"-d", "-s", "-f", "--force-raw-format", "--endian=little",
                                                                    "--sign=signed", "-o", raw.string(), file.string()}});
    EXPECT_EQ(run.exitStatus, 0) << name << ": " << run.err;
    return FileBytes(raw);
  }

  // The log's copy CRC of the entry whose file is `name`.
  std::string LoggedCopyCrc(const std::string& name) {
    const std::string log = FileBytes(dir_ / "rip" / "tracks.log");
    const std::size_t at = log.find("    file: \"" + name + "\"\n");
    EXPECT_NE(at, std::string::npos) << name;
    const std::size_t crc = log.find("    copy CRC: \"", at);
    return crc == std::string::npos ? "" : log.substr(crc + 15, 8);
  }

  // zlib's CRC-32 of `bytes` in hex.
  static std::string Hex(const std::string& bytes) {
    return Crc32Text({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }

  ScratchFolder dir_{"sondrift-exact-copy-disc"};
};

// Every file decodes to its part of the disc (the files in order are the whole disc, the hidden
// track first), to the audio of the log's copy CRC; flac -t passes; the sheet reads.
TEST_F(ExactCopyDiscE2E, TheFlacFilesAreTheDiscsAudioTaggedFromTheDisc) {
  const ProgramRun run = Rip({});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> names = {"TRACK00.flac", "TRACK01.flac", "TRACK02.flac", "TRACK03.flac"};
  std::string all;
  for (const std::string& name : names) {
    const std::string audio = Audio(name);
    EXPECT_EQ(Hex(audio), LoggedCopyCrc(name)) << name;
    all += audio;
    const ProgramRun test = RunProgram(FindOnPath("flac"), {.args = {"-t", "-s", (dir_ / "rip" / name).string()}});
    EXPECT_EQ(test.exitStatus, 0) << name << ": " << test.err;
  }
  EXPECT_TRUE(all == FileBytes(dir_ / "disc.bin")) << "the files are not the disc's audio";
  // The log tells each copy as read back: its decoded CRC, the copy CRC, and flac's own MD5.
  const std::string log = FileBytes(dir_ / "rip" / "tracks.log");
  for (const std::string& name : names) {
    const std::size_t at = log.find("    file: \"" + name + "\"\n");
    const std::string crc = LoggedCopyCrc(name);
    EXPECT_NE(log.find("\n    format: FLAC\n    sample rate: 44100\n    bits: 16\n    channels: 2\n    decoded CRC: \"" + crc +
                       "\"\n    FLAC MD5: \"", at), std::string::npos) << name;
    const ProgramRun md5 = RunProgram(FindOnPath("metaflac"), {.args = {"--show-md5sum", (dir_ / "rip" / name).string()}});
    EXPECT_NE(log.find("    FLAC MD5: \"" + md5.out.substr(0, 32) + "\"", at), std::string::npos) << name;
  }
  // Its last line is the SHA-256 of the text before it, as sha256sum gives it.
  const std::size_t last = log.rfind("\nSHA-256: \"");
  ASSERT_NE(last, std::string::npos);
  WriteFileBytes(dir_ / "log-body", log.substr(0, last + 1));
  const ProgramRun sum = RunProgram(FindOnPath("sha256sum"), {.args = {(dir_ / "log-body").string()}});
  EXPECT_EQ(log.substr(last + 1), "SHA-256: \"" + sum.out.substr(0, 64) + "\"\n");
  EXPECT_FALSE(fs::exists(dir_ / "rip" / "TRACK01.wav")) << "a 32 kHz file was kept";

  const ProgramRun tags = RunProgram(FindOnPath("metaflac"), {.args = {"--list", "--block-type=VORBIS_COMMENT",
                                                                       (dir_ / "rip" / "TRACK01.flac").string()}});
  for (const char* tag : {"TITLE=Blue/Green", "ARTIST=Ana", "ALBUM=Colours", "ALBUMARTIST=Various", "TRACKNUMBER=1",
                          "TRACKTOTAL=3", "ISRC=USABC1234567", "BARCODE=0761234567890", "MUSICBRAINZ_DISCID=",
                          "RIPSTATUS=complete", "ACCURATERIP=not checked"})
    EXPECT_NE(tags.out.find(std::string(": ") + tag), std::string::npos) << tag << " in\n" << tags.out;
  // Track 2 has no performer of its own: the album's.
  const ProgramRun second = RunProgram(FindOnPath("metaflac"), {.args = {"--export-tags-to=-",
                                                                         (dir_ / "rip" / "TRACK02.flac").string()}});
  EXPECT_NE(second.out.find("TITLE=Red\nARTIST=Various\n"), std::string::npos) << second.out;
  EXPECT_EQ(second.out.find("ISRC="), std::string::npos) << second.out;

  const std::string sheet = FileBytes(dir_ / "rip" / "tracks.cue");
  for (const std::string& name : names)
    EXPECT_NE(sheet.find("FILE \"" + name + "\" WAVE\n"), std::string::npos) << sheet;
  if (const std::string cueprint = FindOnPath("cueprint"); !cueprint.empty()) {
    const ProgramRun read = RunProgram(cueprint, {.args = {(dir_ / "rip" / "tracks.cue").string()}});
    EXPECT_EQ(read.exitStatus, 0) << read.err;
  }
  EXPECT_NE(FileBytes(dir_ / "rip" / "tracks.m3u").find("\nTRACK03.flac\n"), std::string::npos);

  // A second run keeps every file: each decodes still to its logged CRC.
  const ProgramRun again = Rip({});
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_NE(again.out.find("track 03 (TRACK03.flac) kept"), std::string::npos) << again.out;
  EXPECT_EQ(again.err.find("sondrift: TRACK"), std::string::npos) << "a track was ripped again:\n" << again.err;
}

// One changed sample of a kept FLAC file: the next run rips that track again.
TEST_F(ExactCopyDiscE2E, AChangedFileIsRippedAgain) {
  ASSERT_EQ(Rip({}).exitStatus, 0);
  const fs::path file = dir_ / "rip" / "TRACK02.flac";
  const std::string before = Audio("TRACK02.flac");
  std::string bytes = FileBytes(file);
  bytes[bytes.size() - 50] ^= 0x10;
  WriteFileBytes(file, bytes);
  const ProgramRun again = Rip({});
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_EQ(again.out.find("track 02 (TRACK02.flac) kept"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("track 03 (TRACK03.flac) kept"), std::string::npos) << again.out;
  EXPECT_TRUE(Audio("TRACK02.flac") == before);
}

// --name and --format: the names from the disc, a 44.1 kHz WAV, both copies and 32 kHz files.
TEST_F(ExactCopyDiscE2E, FormatsAndNamesTakeEffect) {
  const ProgramRun named = Rip({"--name", "%n %t", "--format", "wav32,wav"});
  ASSERT_EQ(named.exitStatus, 0) << named.err;
  // '/' in the title replaced; the 32 kHz WAV beside, under sondrift's name.
  const std::string one = Audio("01 Blue_Green.wav");
  EXPECT_EQ(Hex(one), LoggedCopyCrc("01 Blue_Green.wav"));
  EXPECT_EQ(FileBytes(dir_ / "rip" / "01 Blue_Green.wav").substr(24, 4), std::string("\x44\xac\0\0", 4));
  EXPECT_TRUE(fs::exists(dir_ / "rip" / "TRACK01.wav"));
  EXPECT_EQ(FileBytes(dir_ / "rip" / "TRACK01.wav").substr(24, 4), std::string("\x00\x7d\0\0", 4));
  const ProgramRun again = Rip({"--name", "%n %t", "--format", "wav32,wav"});
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_NE(again.out.find("track 01 (01 Blue_Green.wav) kept"), std::string::npos) << again.out;
  // A file of another program's at the 32 kHz name stops the rip before anything is written.
  WriteFileBytes(dir_ / "rip" / "TRACK02.wav", "not sondrift's");
  const ProgramRun refused = Rip({"--force", "--name", "%n %t", "--format", "wav32,wav"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.err.find("TRACK02.wav: exists and is not a 32 kHz WAV file sondrift wrote"), std::string::npos)
      << refused.err;
  EXPECT_EQ(FileBytes(dir_ / "rip" / "TRACK02.wav"), "not sondrift's");
}

// A folder an earlier rip left with 32 kHz files goes on as it is; --force rips it as FLAC.
TEST_F(ExactCopyDiscE2E, AnEarlierThirtyTwoKilohertzRipStaysAsItIs) {
  ASSERT_EQ(Rip({"--format", "wav32"}).exitStatus, 0);
  ProgramOptions options;
  options.args = {"--", (dir_ / "disc.cue").string()};  // "--": the suite's own --format wav32 is not added
  options.workingDirectory = (dir_ / "rip").string();
  const ProgramRun kept = RunProgram(SondriftDiscPath(), options);
  EXPECT_EQ(kept.exitStatus, 0) << kept.err;
  EXPECT_NE(kept.out.find("track 02 (TRACK02.wav) kept"), std::string::npos) << kept.out;
  EXPECT_FALSE(fs::exists(dir_ / "rip" / "TRACK02.flac"));
  options.args = {"--force", "--", (dir_ / "disc.cue").string()};
  const ProgramRun forced = RunProgram(SondriftDiscPath(), options);
  EXPECT_EQ(forced.exitStatus, 0) << forced.err;
  EXPECT_TRUE(fs::exists(dir_ / "rip" / "TRACK02.flac"));
  EXPECT_NE(FileBytes(dir_ / "rip" / "tracks.cue").find("FILE \"TRACK02.flac\" WAVE"), std::string::npos);
}

TEST_F(ExactCopyDiscE2E, FormatsAndTemplatesThatCannotBeAreRefused) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--format", "mp3"}, "--format: no format mp3 (flac, wav, wav32): mp3"},
      {{"--format", "flac,wav"}, "--format: one exact copy a rip: flac or wav, not both: flac,wav"},
      {{"--format", "flac,flac"}, "--format: flac given twice: flac,flac"},
      {{"--format", "flac,"}, "--format: a list of flac, wav, wav32: flac,"},
      {{"--name", "%t"}, "--name: the template has no %n, which tells the tracks' files apart: %t"},
      {{"--name", "%n%q"}, "--name: %q is no field (%n %t %p %a %A %%): %n%q"},
      {{"--format", "wav32", "--name", "%n %t"},
       "--name names the exact copies; the 32 kHz files keep sondrift's names TRACKnn.wav: %n %t"},
      {{"--format", "wav,wav32"}, "wav and wav32 would both be TRACKnn.wav: give --name another template: --format"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = Rip(c.args);
    EXPECT_EQ(run.exitStatus, 2) << c.message;
    EXPECT_EQ(run.err, std::string("sondrift-disc: ") + c.message + " (sondrift-disc --help lists the usage)\n");
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "rip"));
}

}  // namespace
