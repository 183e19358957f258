// sondrift-disc --image end to end, on generated discs (plain, pregaps, a hidden track, a silent
// pregap before track 1, an enhanced CD, CD-TEXT, ISRCs and a catalog) and the public images:
// flac -d of the image gives the disc's audio from sector 0 to the end of the last audio track;
// flac -t passes; metaflac gives back the disc's track starts and INDEX 00s, on which libdiscid
// computes the disc's MusicBrainz ID; cueprint reads tracks.cue; each track's CRC and AccurateRip
// sums in the log are those of its part of the image and those a rip of the track alone logs.
// Then resumption, test and copy judged per track, a damaged track, and the refused options.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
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

constexpr std::size_t kSectorBytes = 2352;

// zlib's CRC-32 of `bytes` in hex.
std::string Crc(const std::string& bytes) {
  return Crc32Text({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

ProgramRun Rip(const fs::path& folder, const std::string& disc, std::vector<std::string> args,
               std::map<std::string, std::string> env = {}) {
  fs::create_directories(folder);
  ProgramOptions options;
  options.args = std::move(args);
  // After "--": the suite's own --format wav32 is not added (tests/support/run_program.h).
  options.args.push_back("--");
  options.args.push_back(disc);
  options.env = std::move(env);
  options.workingDirectory = folder.string();
  return RunProgram(SondriftDiscPath(), options);
}

// The audio of a FLAC file as flac decodes it.
std::string Decoded(const fs::path& file) {
  const fs::path raw = file.parent_path() / (file.filename().string() + ".raw");
  const ProgramRun run = RunProgram(FindOnPath("flac"), {.args = {"-d", "-s", "-f", "--force-raw-format", "--endian=little",
                                                                  "--sign=signed", "-o", raw.string(), file.string()}});
  EXPECT_EQ(run.exitStatus, 0) << file << ": " << run.err;
  std::string bytes = FileBytes(raw);
  fs::remove(raw);
  return bytes;
}

// A track's entry of a log: from its "  - number: N" line to the next entry.
std::string Entry(const std::string& log, int number) {
  const std::size_t at = log.find("\n  - number: " + std::to_string(number) + "\n");
  if (at == std::string::npos) return {};
  return log.substr(at + 1, log.find("\n  - ", at + 1) - at);
}

// The value of "    key: value" in an entry, or of "key: value" at the log's top.
std::string Value(const std::string& text, const std::string& key, const std::string& indent = "    ") {
  const std::size_t at = ("\n" + text).find("\n" + indent + key + ": ");
  if (at == std::string::npos) return {};
  const std::size_t from = at + indent.size() + key.size() + 2;
  return text.substr(from, text.find('\n', from) - from);
}

// The image's section of a log.
std::string ImageSection(const std::string& log) {
  const std::size_t at = log.find("\nimage:\n");
  return at == std::string::npos ? std::string() : log.substr(at + 1, log.find("\nsuspicious positions:", at) - at);
}

// Each track's INDEX lines of a sheet, as "TT II mm:ss:ff" in order.
std::vector<std::string> Indexes(const std::string& sheet) {
  std::vector<std::string> out;
  static const std::regex kLine(R"(TRACK (\d\d) AUDIO|INDEX (\d\d) (\d\d:\d\d:\d\d))");
  std::string track;
  for (std::sregex_iterator it(sheet.begin(), sheet.end(), kLine), end; it != end; ++it) {
    if ((*it)[1].matched) track = (*it)[1].str();
    else out.push_back(track + " " + (*it)[2].str() + " " + (*it)[3].str());
  }
  return out;
}

int Frames(const std::string& msf) {
  return (std::stoi(msf.substr(0, 2)) * 60 + std::stoi(msf.substr(3, 2))) * 75 + std::stoi(msf.substr(6, 2));
}

// The MusicBrainz disc ID libdiscid computes from the INDEX 01s and the lead-out of a sheet
// metaflac exported; empty when python3-libdiscid is missing.
std::string DiscIdOfSheet(const std::string& sheet) {
  const std::string python = "/usr/bin/python3";
  if (!fs::exists(python) || RunProgram(python, {.args = {"-c", "import libdiscid"}}).exitStatus != 0) return {};
  const std::smatch leadOut = [&] {
    std::smatch m;
    std::regex_search(sheet, m, std::regex(R"(REM FLAC__lead-out 170 (\d+))"));
    return m;
  }();
  EXPECT_FALSE(leadOut.empty()) << sheet;
  if (leadOut.empty()) return {};
  std::string offsets;
  int last = 0;
  for (const std::string& index : Indexes(sheet))
    if (index.substr(3, 2) == "01") {
      offsets += (offsets.empty() ? "" : ",") + std::to_string(Frames(index.substr(6)) + 150);
      last = std::stoi(index.substr(0, 2));
    }
  const std::string sectors = std::to_string(std::stoll(leadOut[1].str()) / 588 + 150);
  const ProgramRun run = RunProgram(python, {.args = {"-c", "import libdiscid; print(libdiscid.put(1, " + std::to_string(last) +
                                                              ", " + sectors + ", [" + offsets + "]).id)"}});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  return run.out.substr(0, run.out.find('\n'));
}

std::string InfoValue(const std::string& info, const std::string& key) {
  const std::size_t at = info.find("\n" + key + " ");
  if (at == std::string::npos) return {};
  const std::size_t from = at + key.size() + 2;
  return info.substr(from, info.find('\n', from) - from);
}

// What every image must be, whatever the disc: checks the rip in `folder` of `disc`, against a
// rip of its tracks one by one in `tracksFolder`; `expected` the disc's audio from sector 0 to the
// end of its last audio track, and `indexes` its INDEX lines ("TT II mm:ss:ff"), when known.
void CheckImage(const std::string& what, const fs::path& folder, const fs::path& tracksFolder, const std::string& disc,
                const std::string* expected, const std::vector<std::string>* indexes) {
  SCOPED_TRACE(what);
  const fs::path image = folder / "disc.flac";
  const std::string audio = Decoded(image);
  const std::string log = FileBytes(folder / "tracks.log");
  const std::string section = ImageSection(log);
  ASSERT_FALSE(section.empty()) << log;
  EXPECT_EQ(audio.size(), std::stoul(Value(section, "sectors")) * kSectorBytes);
  if (expected) {
    EXPECT_TRUE(audio == *expected) << "the image is not the disc's audio";
  }
  EXPECT_EQ(RunProgram(FindOnPath("flac"), {.args = {"-t", "-s", image.string()}}).exitStatus, 0);
  // The image's own entry: its decoded CRC, the read CRC, flac's MD5.
  EXPECT_EQ(Value(section, "decoded CRC"), "\"" + Crc(audio) + "\"") << section;
  EXPECT_EQ(Value(section, "copy CRC"), "\"" + Crc(audio) + "\"") << section;
  const ProgramRun md5 = RunProgram(FindOnPath("metaflac"), {.args = {"--show-md5sum", image.string()}});
  EXPECT_EQ(Value(section, "FLAC MD5"), "\"" + md5.out.substr(0, 32) + "\"");

  // Each track's part: its CRC in the log, and the CRC and sums a rip of the track alone logs.
  const std::string tracksLog = FileBytes(tracksFolder / "tracks.log");
  std::string tracksAudio;
  for (int number = 0; number <= 99; ++number) {
    const std::string entry = Entry(log, number), alone = Entry(tracksLog, number);
    EXPECT_EQ(entry.empty(), alone.empty()) << "track " << number;
    if (entry.empty()) continue;
    const std::size_t start = std::stoul(Value(entry, "start")), sectors = std::stoul(Value(entry, "sectors"));
    const std::string part = audio.substr(start * kSectorBytes, sectors * kSectorBytes);
    EXPECT_EQ(Value(entry, "copy CRC"), "\"" + Crc(part) + "\"") << entry;
    for (const char* key : {"copy CRC", "AccurateRip v1", "AccurateRip v2", "status", "start", "sectors"})
      EXPECT_EQ(Value(entry, key), Value(alone, key)) << key << " of track " << number;
    EXPECT_EQ(Value(entry, "file"), "\"disc.flac\"");
    if (number > 0) tracksAudio += Decoded(tracksFolder / ("TRACK" + std::string(number < 10 ? "0" : "") + std::to_string(number) + ".flac"));
  }
  EXPECT_FALSE(Entry(log, 1).empty()) << log;
  // The image ends with the tracks' files; before them lies the hidden track, or silence.
  ASSERT_GE(audio.size(), tracksAudio.size());
  EXPECT_TRUE(audio.substr(audio.size() - tracksAudio.size()) == tracksAudio) << "the image's tracks are not the tracks' files";
  const std::string before = audio.substr(0, audio.size() - tracksAudio.size());
  if (fs::exists(tracksFolder / "TRACK00.flac"))
    EXPECT_TRUE(before == Decoded(tracksFolder / "TRACK00.flac"));
  else
    EXPECT_EQ(before.find_first_not_of('\0'), std::string::npos);

  // The CUESHEET block: the disc's track starts and INDEX 00s; libdiscid's MusicBrainz ID of
  // them is the disc's.
  const ProgramRun exported = RunProgram(FindOnPath("metaflac"), {.args = {"--export-cuesheet-to=-", image.string()}});
  ASSERT_EQ(exported.exitStatus, 0) << exported.err;
  if (indexes) {
    EXPECT_EQ(Indexes(exported.out), *indexes) << exported.out;
  }
  // The sheet beside it points into the image at the same places.
  const std::string sheet = FileBytes(folder / "tracks.cue");
  EXPECT_EQ(Indexes(sheet), Indexes(exported.out)) << sheet;
  EXPECT_NE(sheet.find("\nFILE \"disc.flac\" WAVE\n"), std::string::npos) << sheet;
  EXPECT_EQ(sheet.find("REM INCOMPLETE"), std::string::npos) << sheet;
  if (const std::string cueprint = FindOnPath("cueprint"); !cueprint.empty()) {
    const ProgramRun read = RunProgram(cueprint, {.args = {(folder / "tracks.cue").string()}});
    EXPECT_EQ(read.exitStatus, 0) << read.err;
  }
  const ProgramRun info = RunProgram(SondriftDiscPath(), {.args = {"--info", disc}});
  const std::string discId = InfoValue(info.out, "MusicBrainz disc ID");
  EXPECT_FALSE(discId.empty()) << info.out;
  const std::string computed = DiscIdOfSheet(exported.out);
  if (!computed.empty()) {
    EXPECT_EQ(computed, discId) << exported.out;
  }
  const ProgramRun tags = RunProgram(FindOnPath("metaflac"), {.args = {"--export-tags-to=-", image.string()}});
  EXPECT_NE(tags.out.find("MUSICBRAINZ_DISCID=" + discId + "\n"), std::string::npos) << tags.out;
  EXPECT_NE(tags.out.find("RIPSTATUS=complete\n"), std::string::npos) << tags.out;
}

struct GeneratedDisc {
  const char* name;
  test_disc::DiscPlan plan;
  bool text;  // CD-TEXT and an ISRC added to the sheet
};

void PrintTo(const GeneratedDisc& c, std::ostream* os) { *os << c.name; }

class ImageOfGeneratedDisc : public ::testing::TestWithParam<GeneratedDisc> {
 protected:
  ScratchFolder dir_{"sondrift-image-disc"};
};

// The INDEX lines a plan's disc has: INDEX 00 where a track has a pregap (track 1's at the
// image's start), INDEX 01 at each track's start.
std::vector<std::string> PlanIndexes(const test_disc::DiscPlan& plan) {
  const test_disc::Layout layout = test_disc::LayoutOf(plan);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < plan.tracks.size(); ++i) {
    if (plan.tracks[i].data) break;
    const std::string number = std::string(i < 9 ? "0" : "") + std::to_string(i + 1);
    if (plan.tracks[i].pregap > 0) out.push_back(number + " 00 " + test_disc::Msf(layout.pregapStarts[i]));
    out.push_back(number + " 01 " + test_disc::Msf(layout.trackStarts[i]));
  }
  return out;
}

TEST_P(ImageOfGeneratedDisc, IsTheDiscsAudioWithItsTable) {
  const GeneratedDisc& c = GetParam();
  const std::string cue = (dir_.path() / "disc.cue").string();
  test_disc::WriteImage(c.plan, cue);
  if (c.text) {
    std::string sheet = FileBytes(cue);
    sheet = "TITLE \"Colours\"\nPERFORMER \"Various\"\n" + sheet;
    sheet = std::regex_replace(sheet, std::regex("  TRACK 02 AUDIO\n"),
                               "  TRACK 02 AUDIO\n    TITLE \"Red\"\n    ISRC USABC1234567\n");
    WriteFileBytes(cue, sheet);
  }
  const ProgramRun run = Rip(dir_.path() / "image", cue, {"--image"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  ASSERT_EQ(Rip(dir_.path() / "tracks", cue, {}).exitStatus, 0);
  // The disc's audio from sector 0 to the end of the last audio track, as the BIN holds it.
  const test_disc::Layout layout = test_disc::LayoutOf(c.plan);
  std::int32_t end = layout.leadOut;
  for (std::size_t i = 0; i < c.plan.tracks.size(); ++i)
    if (c.plan.tracks[i].data) {
      end = layout.pregapStarts[i];
      break;
    }
  const std::string expected = FileBytes(dir_.path() / "disc.bin").substr(0, static_cast<std::size_t>(end) * kSectorBytes);
  const std::vector<std::string> indexes = PlanIndexes(c.plan);
  CheckImage(c.name, dir_.path() / "image", dir_.path() / "tracks", cue, &expected, &indexes);
  if (c.text) {
    const fs::path image = dir_.path() / "image" / "disc.flac";
    const ProgramRun exported = RunProgram(FindOnPath("metaflac"), {.args = {"--export-cuesheet-to=-", image.string()}});
    EXPECT_NE(exported.out.find("  TRACK 02 AUDIO\n    ISRC USABC1234567\n"), std::string::npos) << exported.out;
    EXPECT_NE(exported.out.find("CATALOG 0761234567890\n"), std::string::npos) << exported.out;
    const ProgramRun tags = RunProgram(FindOnPath("metaflac"), {.args = {"--export-tags-to=-", image.string()}});
    for (const char* tag : {"ALBUM=Colours\n", "ALBUMARTIST=Various\n", "BARCODE=0761234567890\n", "TRACKTOTAL=3\n",
                            "ACCURATERIP=01: not checked; 02: not checked; 03: not checked\n"})
      EXPECT_NE(tags.out.find(tag), std::string::npos) << tag << " in\n" << tags.out;
    const std::string sheet = FileBytes(dir_.path() / "image" / "tracks.cue");
    EXPECT_NE(sheet.find("  TRACK 02 AUDIO\n    TITLE \"Red\"\n    ISRC USABC1234567\n"), std::string::npos) << sheet;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Discs, ImageOfGeneratedDisc,
    ::testing::Values(GeneratedDisc{"plain", {{{300, 0}, {200, 0}, {150, 0}}, "", {}, 3}, false},
                      // Track 1's pregap holds audio (a hidden track); track 3 has an INDEX 00.
                      GeneratedDisc{"pregaps_and_hidden_track", {{{300, 75}, {200, 0}, {150, 60}}, "0761234567890", {}, 7}, true},
                      // Track 1 starts after a pregap of silence: the image starts at sector 0 still.
                      GeneratedDisc{"silent_pregap_before_track_1", {{{300, 150}, {200, 30}}, "", {{0, 150}}, 5}, false},
                      // An enhanced CD: the image ends with the audio session.
                      GeneratedDisc{"enhanced", {{{300, 0}, {200, 0}, {400, 150, true, true}}, "", {}, 9}, false}),
    [](const ::testing::TestParamInfo<GeneratedDisc>& info) { return std::string(info.param.name); });

// The public images whose track 1 is audio, each ripped as an image and track by track.
TEST(ImageOfPublicImages, IsTheDiscsAudioWithItsTable) {
  const fs::path testdata = fs::path(SONDRIFT_TESTDATA);
  if (!fs::exists(testdata)) GTEST_SKIP() << "no public images at " << testdata;
  ScratchFolder dir("sondrift-image-public");
  for (const char* name : {"libcdio/cdda.cue", "libcdio/p1.cue", "paranoia/hidden-track.cue", "paranoia/cd-extra.cue"}) {
    const fs::path disc = testdata / name;
    if (!fs::exists(disc)) continue;
    const fs::path work = dir.path() / fs::path(name).stem();
    const ProgramRun run = Rip(work / "image", disc.string(), {"--image"});
    ASSERT_EQ(run.exitStatus, 0) << name << ": " << run.err;
    ASSERT_EQ(Rip(work / "tracks", disc.string(), {}).exitStatus, 0) << name;
    CheckImage(name, work / "image", work / "tracks", disc.string(), nullptr, nullptr);
  }
}

class ImageRip : public ::testing::Test {
 protected:
  void SetUp() override { test_disc::WriteImage(plan_, cue_); }

  ProgramRun Image(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    args.insert(args.begin(), "--image");
    return Rip(dir_.path() / "rip", cue_, std::move(args), std::move(env));
  }
  std::string Log() { return FileBytes(dir_.path() / "rip" / "tracks.log"); }

  ScratchFolder dir_{"sondrift-image-rip"};
  const std::string cue_ = (dir_.path() / "disc.cue").string();
  const test_disc::DiscPlan plan_{{{300, 0}, {200, 0}, {150, 30}}, "", {}, 4};
};

// A second run keeps a whole image without reading; a changed image, or --force, is read again.
TEST_F(ImageRip, AWholeImageIsKeptAndAChangedOneRippedAgain) {
  ASSERT_EQ(Image({}).exitStatus, 0);
  const std::string log = Log();
  const ProgramRun again = Image({});
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_NE(again.out.find("image (disc.flac) kept"), std::string::npos) << again.out;
  EXPECT_EQ(again.err.find("sondrift: IMAGE"), std::string::npos) << "the image was read again:\n" << again.err;
  EXPECT_EQ(Log(), log);

  const fs::path image = dir_.path() / "rip" / "disc.flac";
  const std::string audio = Decoded(image);
  std::string bytes = FileBytes(image);
  bytes[bytes.size() - 50] ^= 0x10;
  WriteFileBytes(image, bytes);
  const ProgramRun changed = Image({});
  EXPECT_EQ(changed.exitStatus, 0) << changed.err;
  EXPECT_EQ(changed.out.find("kept"), std::string::npos) << changed.out;
  EXPECT_TRUE(Decoded(image) == audio);

  const ProgramRun forced = Image({"--force"});
  EXPECT_EQ(forced.exitStatus, 0) << forced.err;
  EXPECT_NE(forced.err.find("sondrift: IMAGE.wav"), std::string::npos) << forced.err;
}

// A folder holds one kind of rip: a rip of the tracks is refused where an image lies, and an
// image where the tracks lie, unless --force; then every track is read, the image's entries not
// being theirs.
TEST_F(ImageRip, ARipOfTheOtherKindIsRefusedInAFolderUnlessForced) {
  ASSERT_EQ(Image({}).exitStatus, 0);
  const std::string log = Log();
  const ProgramRun tracks = Rip(dir_.path() / "rip", cue_, {});
  EXPECT_EQ(tracks.exitStatus, 1);
  EXPECT_NE(tracks.err.find("this folder holds a rip of the disc's image (tracks.log); nothing was ripped"), std::string::npos)
      << tracks.err;
  EXPECT_EQ(Log(), log);
  const ProgramRun forced = Rip(dir_.path() / "rip", cue_, {"--force"});
  EXPECT_EQ(forced.exitStatus, 0) << forced.err;
  EXPECT_EQ(forced.out.find("kept"), std::string::npos) << forced.out;
  EXPECT_TRUE(fs::exists(dir_.path() / "rip" / "TRACK03.flac"));


  const fs::path other = dir_.path() / "tracks-first";
  ASSERT_EQ(Rip(other, cue_, {}).exitStatus, 0);
  const ProgramRun image = Rip(other, cue_, {"--image"});
  EXPECT_EQ(image.exitStatus, 1);
  EXPECT_NE(image.err.find("this folder holds a rip of the disc's tracks (tracks.log); nothing was ripped"), std::string::npos)
      << image.err;
  EXPECT_FALSE(fs::exists(other / "disc.flac"));
  EXPECT_EQ(Rip(other, cue_, {"--image", "--force"}).exitStatus, 0);
  EXPECT_NE(FileBytes(other / "tracks.log").find("\nimage:\n  - file: \"disc.flac\"\n"), std::string::npos);
}

// Test and copy: each track is judged by its own parts of the reads. A garbled range in track 2
// reads differently every time: with no retries track 2 stays unverified while tracks 1 and 3
// are verified; with a retry its sectors are settled one by one, and the reads' differences are
// told in track 2's entry alone.
TEST_F(ImageRip, TestAndCopyJudgesEachTrackByItsOwnPart) {
  const ProgramRun clean = Image({"--test"});
  ASSERT_EQ(clean.exitStatus, 0) << clean.err;
  for (int number : {1, 2, 3}) EXPECT_EQ(Value(Entry(Log(), number), "status"), "\"verified in 2 reads\"") << number;
  EXPECT_EQ(Value(ImageSection(Log()), "status"), "\"verified in 2 reads\"");
  EXPECT_NE(clean.out.find("        track 02: verified in 2 reads; AccurateRip: not checked\n"), std::string::npos) << clean.out;

  const std::map<std::string, std::string> garble{{"SONDRIFT_DRIVE_MODEL", "garble=400-402,c2=none"}};
  const ProgramRun unverified = Image({"--test", "--force", "--retries", "0"}, garble);
  EXPECT_EQ(unverified.exitStatus, 1) << unverified.err;
  std::string log = Log();
  EXPECT_EQ(Value(Entry(log, 1), "status"), "\"verified in 2 reads\"") << log;
  EXPECT_EQ(Value(Entry(log, 2), "status"), "\"unverified: 2 reads, no two agree\"") << log;
  EXPECT_EQ(Value(Entry(log, 3), "status"), "\"verified in 2 reads\"") << log;
  EXPECT_EQ(Value(ImageSection(log), "status"), "\"unverified: 2 reads, no two agree\"");
  EXPECT_NE(FileBytes(dir_.path() / "rip" / "tracks.cue").find("REM INCOMPLETE"), std::string::npos);
  EXPECT_NE(unverified.err.find("sondrift-disc: track 02 (in disc.flac) is unverified"), std::string::npos) << unverified.err;

  const ProgramRun settled = Image({"--test", "--force", "--retries", "1"}, garble);
  EXPECT_EQ(settled.exitStatus, 0) << settled.err;
  log = Log();
  EXPECT_EQ(Value(Entry(log, 1), "status"), "\"verified in 3 reads (reads 1 and 3 agree)\"") << log;
  EXPECT_EQ(Value(Entry(log, 2), "status"), "\"verified in 3 reads (every sector agrees)\"") << log;
  EXPECT_EQ(Value(Entry(log, 2), "disagreeing sectors"), "[\"400-402\"]");
  EXPECT_EQ(Value(Entry(log, 1), "disagreeing sectors"), "[]");
  EXPECT_EQ(Value(Entry(log, 3), "disagreeing sectors"), "[]");
  EXPECT_EQ(FileBytes(dir_.path() / "rip" / "tracks.cue").find("REM INCOMPLETE"), std::string::npos);
}

// A sector that never reads is silence in the image: the track holding it is damaged, the
// others complete; the sheet marks the image incomplete and the rip's status is a fault.
TEST_F(ImageRip, ASectorThatNeverReadsDamagesItsTrackAlone) {
  const ProgramRun run = Image({}, {{"SONDRIFT_DRIVE_MODEL", "error=420"}, {"SONDRIFT_SECTOR_ATTEMPTS", "1"}});
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  const std::string log = Log();
  EXPECT_EQ(Value(Entry(log, 1), "status"), "\"complete\"") << log;
  EXPECT_EQ(Value(Entry(log, 2), "status"), "\"damaged: 1 sector never read, silence in the file\"") << log;
  EXPECT_EQ(Value(Entry(log, 2), "unreadable sectors"), "[420]");
  EXPECT_EQ(Value(Entry(log, 3), "status"), "\"complete\"") << log;
  EXPECT_NE(FileBytes(dir_.path() / "rip" / "tracks.cue").find("REM INCOMPLETE"), std::string::npos);
  EXPECT_EQ(FileBytes(dir_.path() / "rip" / "tracks.m3u").find("disc.flac"), std::string::npos);
  // A later run does not keep it.
  const ProgramRun again = Image({});
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_EQ(again.out.find("kept"), std::string::npos) << again.out;
}

// SIGTERM while the image is read: the rip ends by it, the sheet marks the image incomplete and
// the log tells the rip interrupted, every track not whole; the next run reads the image whole.
TEST_F(ImageRip, SigtermWhileReadingLeavesTheImageMarkedIncomplete) {
  // The drive model's log tells when the image's run reads.
  const fs::path reads = dir_.path() / "reads.log";
  fs::create_directories(dir_.path() / "rip");
  ProgramOptions options;
  options.args = {"--image", "--", cue_};
  options.env = {{"SONDRIFT_DRIVE_MODEL", "speed=2,log=" + reads.string()}};
  options.workingDirectory = (dir_.path() / "rip").string();
  options.actWhenOutputHas = "[1/1] image";
  options.action = [&](RunningProgram& running) {
    // Without a deadline: the test's own timeout bounds it.
    while (!fs::exists(reads) || fs::file_size(reads) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(running.pid, SIGTERM);
  };
  const ProgramRun stopped = RunProgram(SondriftDiscPath(), options);
  ASSERT_EQ(stopped.signal, SIGTERM) << stopped.err;
  EXPECT_NE(FileBytes(dir_.path() / "rip" / "tracks.cue").find("FILE \"disc.flac\" WAVE\n  REM INCOMPLETE"), std::string::npos);
  EXPECT_EQ(FileBytes(dir_.path() / "rip" / "tracks.m3u").find("disc.flac"), std::string::npos);
  const std::string log = Log();
  EXPECT_NE(log.find("\nverdict: \"not proven: track 01: "), std::string::npos) << log;
  for (int number : {1, 2, 3}) EXPECT_EQ(Value(Entry(log, number), "status").rfind("\"stopped in read 1: ", 0), 0u) << log;
  EXPECT_EQ(Value(Entry(log, 1), "copy CRC"), "null");

  const ProgramRun again = Image({});
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_EQ(again.out.find("kept"), std::string::npos) << again.out;
  EXPECT_TRUE(Decoded(dir_.path() / "rip" / "disc.flac") ==
              FileBytes(dir_.path() / "disc.bin").substr(0, test_disc::LayoutOf(plan_).leadOut * kSectorBytes));
  EXPECT_EQ(FileBytes(dir_.path() / "rip" / "tracks.cue").find("REM INCOMPLETE"), std::string::npos);
}

// An AccurateRip response judges each track by its part's sums, at the track's own place in the
// response (a hidden track before track 1 takes none): tracks 1 and 3 accurate, track 2 not.
TEST(ImageAccurateRip, EachTrackIsCheckedAtItsOwnPlace) {
  ScratchFolder dir("sondrift-image-accuraterip");
  const std::string cue = (dir.path() / "disc.cue").string();
  test_disc::WriteImage({{{300, 75}, {200, 0}, {150, 60}}, "", {}, 7}, cue);
  ASSERT_EQ(Rip(dir.path() / "rip", cue, {"--image"}).exitStatus, 0);
  const std::string first = FileBytes(dir.path() / "rip" / "tracks.log");
  ASSERT_FALSE(Entry(first, 0).empty()) << "no hidden track";
  const std::string name = Value(first, "AccurateRip file", "  ");
  // One submission: 13 bytes of disc IDs, then per track its confidence, sum and another word.
  std::string response;
  const auto word = [&](std::uint32_t w) {
    for (int i = 0; i < 4; ++i) response += static_cast<char>(w >> (8 * i));
  };
  unsigned count = 0, id1 = 0, id2 = 0, freedb = 0;
  ASSERT_EQ(std::sscanf(name.c_str(), "\"dBAR-%3u-%8x-%8x-%8x.bin\"", &count, &id1, &id2, &freedb), 4) << name;
  response += static_cast<char>(count);
  word(id1), word(id2), word(freedb);
  for (int number : {1, 2, 3}) {
    const std::string v2 = Value(Entry(first, number), "AccurateRip v2");
    response += '\x05';
    word(static_cast<std::uint32_t>(std::stoul(v2.substr(1, 8), nullptr, 16)) ^ (number == 2 ? 1u : 0u));
    word(0);
  }
  WriteFileBytes(dir.path() / "response.bin", response);
  const ProgramRun run = Rip(dir.path() / "rip", cue, {"--image", "--force", "--accuraterip", (dir.path() / "response.bin").string()});
  // Whole, as a rip of the tracks one by one: exit status 0, the verdict telling the rest.
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const std::string log = FileBytes(dir.path() / "rip" / "tracks.log");
  EXPECT_EQ(Value(Entry(log, 0), "AccurateRip"), "\"not checked\"");
  EXPECT_EQ(Value(Entry(log, 1), "AccurateRip"), "\"accurate (v2, confidence 5)\"");
  EXPECT_EQ(Value(Entry(log, 2), "AccurateRip"), "\"not accurate\"");
  EXPECT_EQ(Value(Entry(log, 3), "AccurateRip"), "\"accurate (v2, confidence 5)\"");
  EXPECT_NE(log.find("\nverdict: \"not proven: track 02: not accurate\"\n"), std::string::npos) << log;
  EXPECT_NE(run.out.find("        track 01: complete; AccurateRip: accurate (v2, confidence 5)\n"), std::string::npos) << run.out;
  const ProgramRun tags = RunProgram(FindOnPath("metaflac"), {.args = {"--export-tags-to=-", (dir.path() / "rip" / "disc.flac").string()}});
  EXPECT_NE(tags.out.find("ACCURATERIP=01: accurate (v2, confidence 5); 02: not accurate; 03: accurate (v2, confidence 5)\n"),
            std::string::npos) << tags.out;
}

// What an image cannot be, refused before anything is written.
TEST_F(ImageRip, ImpossibleCombinationsAreRefused) {
  const std::string mixed = (dir_.path() / "mixed.cue").string();
  test_disc::WriteImage({{{300, 0, true}, {200, 150}, {150, 0}}, "", {}, 2}, mixed);
  const struct {
    std::vector<std::string> args;
    std::string disc;
    int status;
    const char* error;
  } cases[] = {
      {{"--image", "2"}, cue_, 2, "--image rips the whole disc: give no list of tracks"},
      {{"--image", "--format", "wav"}, cue_, 2, "--image writes one FLAC file"},
      {{"--image", "--format", "flac,wav32"}, cue_, 2, "--image writes one FLAC file"},
      {{"--image", "--name", "%n %a"}, cue_, 2, "--name: the image is no track: %n names none"},
      {{"--name", "%a", "--image", "--info"}, cue_, 2, "--image rips the disc; --info, --find-offset and --analyze rip nothing"},
      {{"--image"}, mixed, 1, "--image: track 1 of this disc is no audio track"},
  };
  for (const auto& c : cases) {
    const fs::path folder = dir_.path() / "refused";
    const ProgramRun run = Rip(folder, c.disc, c.args);
    EXPECT_EQ(run.exitStatus, c.status) << c.error;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_empty(folder)) << c.error;
  }
  // A name from the album's fields is taken.
  const ProgramRun named = Image({"--name", "album %a%%"});
  EXPECT_EQ(named.exitStatus, 0) << named.err;
  EXPECT_TRUE(fs::exists(dir_.path() / "rip" / "album %.flac"));
}

}  // namespace
