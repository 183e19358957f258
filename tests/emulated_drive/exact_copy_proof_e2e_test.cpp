// What a peer can check of sondrift-disc's FLAC files without trusting sondrift-disc, one disc of
// each kind a case (the public images, generated discs with pregaps, a hidden track, a second
// session, a data track first, 99 tracks, and a drive of read offset -667 corrected through the
// emulated drive): every file passes flac -t and decodes with flac -d to exactly the image's
// bytes of its track, whose CRC-32 is the log's copy and decoded CRC; whipper's
// accuraterip-checksum of that audio gives the log's AccurateRip v1 and v2 sums; metaflac lists
// the tags the disc's text, ISRCs and catalog give. And a kept 32 kHz WAV is what the log says
// it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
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

// The text a generated disc's sheet is given (album, and the first audio track's), and the tags
// it must become in that track's file.
constexpr char kAlbumText[] = "TITLE \"Colours\"\nPERFORMER \"Various\"\n";
constexpr char kTrackText[] = "    TITLE \"Blue\"\n    PERFORMER \"Ana\"\n    ISRC USABC1234567\n";
const std::vector<std::string> kTextTags = {"TITLE=Blue",  "ARTIST=Ana", "ALBUM=Colours", "ALBUMARTIST=Various",
                                            "ISRC=USABC1234567"};

struct DiscKind {
  const char* name;
  const char* image;         // a public image under the test data, or null: `plan`, generated
  test_disc::DiscPlan plan;  // (the text above added to its sheet)
  std::vector<std::string> tags;  // in the first audio track's file, beside those every file has
  int driveOffset = 0;       // on the emulated drive of this read offset, corrected by the setting
  bool onDrive = false;
};

void PrintTo(const DiscKind& kind, std::ostream* os) { *os << kind.name; }

std::vector<test_disc::Track> NinetyNineTracks() {
  std::vector<test_disc::Track> tracks(99, test_disc::Track{12, 0});
  tracks[50].pregap = 30;
  return tracks;
}

std::vector<std::string> With(std::vector<std::string> tags, const std::string& more) {
  tags.push_back(more);
  return tags;
}

const std::string kCatalog = "0761234567890";

const DiscKind kKinds[] = {
    {"CddaImage", "libcdio/cdda.cue", {}, {"TITLE=Soft", "ARTIST=Richard S", "ALBUM=Join us now we have the software",
                                           "ALBUMARTIST=Richard Stallman", "BARCODE=0000010271955"}},
    {"TracksFourAndFiveImage", "libcdio/cdda_4_5.cue", {}, {}},
    {"PregapsImage", "libcdio/p1.cue", {}, {"BARCODE=0000010271955"}},
    {"HiddenTrackImage", "paranoia/hidden-track.cue", {}, {"BARCODE=0000010271955"}},
    {"EnhancedImage", "paranoia/cd-extra.cue", {}, {"BARCODE=0000010271955"}},
    {"MixedModeImage", "paranoia/mixed-mode-cd.cue", {}, {"BARCODE=0000010271955"}},
    {"Plain", nullptr, {{{300, 0}, {200, 0}, {250, 0}}, kCatalog, {}, 41}, With(kTextTags, "BARCODE=" + kCatalog)},
    {"Pregaps", nullptr, {{{300, 0}, {200, 75}, {150, 150}}, "", {}, 42}, kTextTags},
    {"HiddenTrack", nullptr, {{{300, 120}, {200, 0}}, kCatalog, {}, 43}, With(kTextTags, "BARCODE=" + kCatalog)},
    {"Enhanced", nullptr, {{{300, 0}, {200, 0}, {300, 150, true, true}}, "", {}, 44}, kTextTags},
    {"MixedMode", nullptr, {{{300, 0, true}, {200, 150}, {150, 0}}, "", {}, 45}, kTextTags},
    {"NinetyNineTracks", nullptr, {NinetyNineTracks(), kCatalog, {}, 46}, With(kTextTags, "BARCODE=" + kCatalog)},
    {"DriveOffsetMinus667", nullptr, {{{300, 0}, {200, 75}, {250, 0}}, kCatalog, {}, 47}, {}, -667, true},
};

// One track's entry of tracks.log, as a peer reads it.
struct Entry {
  int number = 0;
  std::string file{};
  std::int64_t start = 0, sectors = 0;
  std::string copyCrc{}, decodedCrc{}, fileCrc{}, v1{}, v2{};
};

std::string Unquoted(const std::string& value) {
  return value.size() >= 2 && value.front() == '"' ? value.substr(1, value.size() - 2) : value;
}

std::vector<Entry> Entries(const std::string& log) {
  const std::size_t from = log.find("\ntracks:\n");
  const std::size_t to = log.find("\nsuspicious positions:", from);
  std::vector<Entry> entries;
  std::istringstream in(log.substr(from, to - from));
  static const std::regex kLine(R"(^(  - number|    [A-Za-z0-9 ]+): (.*)$)");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, kLine)) continue;
    const std::string key = m[1].str(), value = m[2].str();
    if (key == "  - number") entries.push_back(Entry{.number = std::stoi(value)});
    if (entries.empty()) continue;
    Entry& e = entries.back();
    if (key == "    file") e.file = Unquoted(value);
    if (key == "    start") e.start = std::stoll(value);
    if (key == "    sectors") e.sectors = std::stoll(value);
    if (key == "    copy CRC") e.copyCrc = Unquoted(value);
    if (key == "    decoded CRC") e.decodedCrc = Unquoted(value);
    if (key == "    file CRC") e.fileCrc = value;
    if (key == "    AccurateRip v1") e.v1 = Unquoted(value);
    if (key == "    AccurateRip v2") e.v2 = Unquoted(value);
  }
  return entries;
}

// Where two byte strings of one length differ, for a failure's message.
std::string Difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return "";
  std::size_t first = a.size(), last = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) first = std::min(first, i), last = i;
  return first == a.size() ? "" : "; they differ from byte " + std::to_string(first) + " to " + std::to_string(last);
}

// The disc's last track number (its disc section's last track), which TRACKTOTAL gives.
std::string LastTrackNumber(const std::string& log) {
  static const std::regex kDiscTrack(R"(\n    - number: (\d+)\n)");
  std::string last;
  const std::string disc = log.substr(0, log.find("\ntracks:\n"));
  for (std::sregex_iterator it(disc.begin(), disc.end(), kDiscTrack), end; it != end; ++it) last = (*it)[1].str();
  return last;
}

class ExactCopyProof : public ::testing::TestWithParam<DiscKind> {
 protected:
  void SetUp() override {
    const DiscKind& kind = GetParam();
    if (kind.image) {
      cue_ = fs::path(SONDRIFT_TESTDATA) / kind.image;
      if (!fs::exists(cue_)) GTEST_SKIP() << "no public image at " << cue_;
      bin_ = cue_;
      bin_.replace_extension(".bin");  // libcdio finds the data file by the sheet's own name
      return;
    }
    cue_ = dir_ / "disc.cue";
    bin_ = dir_ / "disc.bin";
    test_disc::WriteImage(kind.plan, cue_.string());
    if (kind.onDrive) return;
    std::string sheet = FileBytes(cue_);
    const std::size_t audio = sheet.find(" AUDIO\n");
    sheet.insert(audio + 7, kTrackText);
    WriteFileBytes(cue_, kAlbumText + sheet);
  }

  ProgramRun Rip(const std::vector<std::string>& formats) {
    const DiscKind& kind = GetParam();
    fs::create_directories(dir_ / "rip");
    ProgramOptions options;
    options.workingDirectory = (dir_ / "rip").string();
    options.args = formats;
    std::string disc = cue_.string();
    if (kind.onDrive) {
      std::ofstream(dir_ / "sr0").close();  // the node's path exists, as a device node's does
      disc = (dir_ / "sr0").string();
      options.env["LD_PRELOAD"] = EMULATED_DRIVE_LIBRARY;
      options.env["EMULATED_DRIVE"] = "image=" + cue_.string() + ",node=" + disc + ",offset=" + std::to_string(kind.driveOffset) +
                                      ",log=" + (dir_ / "drive.log").string();
      const char* asan = std::getenv("ASAN_OPTIONS");
      options.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
      options.env["SONDRIFT_READ_OFFSET"] = std::to_string(kind.driveOffset);
    }
    options.args.push_back(disc);
    return RunProgram(SondriftDiscPath(), options);
  }

  // The image's bytes of sectors start..start+sectors-1 (sector n at byte n x 2352 of its BIN), as
  // a drive corrected for its read offset gives them: a negative offset's samples before the
  // disc's start lie outside it, where no drive reads, and are zeros; a positive one's past the
  // lead-out.
  std::vector<std::uint8_t> ImageBytes(std::int64_t start, std::int64_t sectors) const {
    std::vector<std::uint8_t> bin = FileByteVector(bin_);
    const std::size_t outside = static_cast<std::size_t>(std::abs(GetParam().driveOffset)) * 4;
    if (GetParam().driveOffset < 0) std::fill_n(bin.begin(), outside, 0);
    if (GetParam().driveOffset > 0) std::fill_n(bin.end() - static_cast<std::ptrdiff_t>(outside), outside, 0);
    const auto from = static_cast<std::size_t>(start) * test_disc::kSectorBytes;
    const auto to = static_cast<std::size_t>(start + sectors) * test_disc::kSectorBytes;
    if (to > bin.size()) return {};
    return {bin.begin() + static_cast<std::ptrdiff_t>(from), bin.begin() + static_cast<std::ptrdiff_t>(to)};
  }

  // flac's own decoding of a file, after flac -t passed on it.
  std::vector<std::uint8_t> Decoded(const fs::path& file) const {
    const ProgramRun test = RunProgram(FindOnPath("flac"), {.args = {"-t", "-s", file.string()}});
    EXPECT_EQ(test.exitStatus, 0) << file << ": " << test.err;
    const fs::path raw = dir_ / "decoded.raw";
    const ProgramRun run = RunProgram(FindOnPath("flac"), {.args = {"-d", "-s", "-f", "--force-raw-format", "--endian=little",
                                                                    "--sign=signed", "-o", raw.string(), file.string()}});
    EXPECT_EQ(run.exitStatus, 0) << file << ": " << run.err;
    return FileByteVector(raw);
  }

  fs::path cue_, bin_;
  ScratchFolder dir_{"sondrift-exact-proof"};
};

TEST_P(ExactCopyProof, EveryFileIsTheImagesAudioWithTheLogsSumsAndTheDiscsTags) {
  const DiscKind& kind = GetParam();
  const ProgramRun run = Rip({"--format", "flac"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::string log = FileBytes(dir_ / "rip" / "tracks.log");
  const std::vector<Entry> entries = Entries(log);
  ASSERT_FALSE(entries.empty()) << log;
  // The disc's audio tracks (the hidden track is no track of AccurateRip's), in order.
  std::vector<int> audioTracks;
  for (const Entry& e : entries)
    if (e.number > 0) audioTracks.push_back(e.number);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const std::string what = std::string(kind.name) + " track " + std::to_string(e.number);
    // The files join: each begins where the one before it ends, within one session.
    if (i > 0 && entries[i - 1].start + entries[i - 1].sectors != e.start)
      ADD_FAILURE() << what << " begins at " << e.start << ", track " << entries[i - 1].number << " ended at "
                    << entries[i - 1].start + entries[i - 1].sectors;
    const std::vector<std::uint8_t> audio = Decoded(dir_ / "rip" / e.file);
    const std::vector<std::uint8_t> image = ImageBytes(e.start, e.sectors);
    ASSERT_FALSE(image.empty()) << what << ": sectors " << e.start << "+" << e.sectors << " are not in the image";
    EXPECT_TRUE(audio == image) << what << ": " << audio.size() << " bytes decoded, the image's " << image.size() << Difference(audio, image);
    EXPECT_EQ(e.copyCrc, Crc32Text(audio)) << what;
    EXPECT_EQ(e.decodedCrc, Crc32Text(audio)) << what;
    EXPECT_EQ(e.fileCrc, "null") << what << ": a file CRC, and no 32 kHz file is kept";
    if (e.number == 0) {
      EXPECT_EQ(e.v1 + " " + e.v2, "null null") << what;
    } else {
      const auto at = std::find(audioTracks.begin(), audioTracks.end(), e.number) - audioTracks.begin();
      const std::optional<AccurateRipValues> sums = WhipperAccurateRip(audio, static_cast<int>(at) + 1, static_cast<int>(audioTracks.size()));
      ASSERT_TRUE(sums) << "whipper's accuraterip-checksum did not run";
      EXPECT_EQ(e.v1 + " " + e.v2, Hex32(sums->v1) + " " + Hex32(sums->v2)) << what;
    }
    const ProgramRun tags = RunProgram(FindOnPath("metaflac"), {.args = {"--list", "--block-type=VORBIS_COMMENT",
                                                                         (dir_ / "rip" / e.file).string()}});
    std::vector<std::string> expected = {"TRACKNUMBER=" + std::to_string(e.number), "TRACKTOTAL=" + LastTrackNumber(log),
                                         "RIPSTATUS=complete"};
    if (e.number == audioTracks.front()) expected.insert(expected.end(), kind.tags.begin(), kind.tags.end());
    for (const std::string& tag : expected)
      EXPECT_NE(tags.out.find(": " + tag + "\n"), std::string::npos) << what << ": no " << tag << " in\n" << tags.out;
    static const std::regex kDiscId(R"(: MUSICBRAINZ_DISCID=[A-Za-z0-9._-]{28}\n)");
    EXPECT_TRUE(std::regex_search(tags.out, kDiscId)) << what << ":\n" << tags.out;
  }
  // A generated disc's files are its audio tracks, and its hidden audio when there is some.
  if (!kind.image) {
    const test_disc::Layout layout = test_disc::LayoutOf(kind.plan);
    std::vector<std::int64_t> starts, logged;
    if (!kind.plan.tracks[0].data && layout.trackStarts[0] > 0) starts.push_back(0);  // the hidden track
    for (std::size_t t = 0; t < kind.plan.tracks.size(); ++t)
      if (!kind.plan.tracks[t].data) starts.push_back(layout.trackStarts[t]);
    for (const Entry& e : entries) logged.push_back(e.start);
    EXPECT_EQ(logged, starts);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfDisc, ExactCopyProof, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<DiscKind>& info) { return std::string(info.param.name); });

// A kept 32 kHz WAV as the log tells it, alone (--format wav32: the entry's own lines) and beside a
// FLAC copy (a section of its own after the copy's): its format, rate, bits and channels are
// those of its header, its decoded CRC that of its data, as an independent reader finds them.
TEST(ThirtyTwoKilohertzFiles, TheLogSaysWhatEachFileHolds) {
  const ScratchFolder dir("sondrift-exact-proof-wav32");
  test_disc::WriteImage({{{300, 0}, {200, 75}}, "", {}, 48}, (dir / "disc.cue").string());
  const struct {
    const char* formats;
    bool beside;  // the 32 kHz file is told in a section after the copy's lines
  } cases[] = {{"wav32", false}, {"flac,wav32", true}};
  for (const auto& c : cases) {
    const fs::path folder = dir / c.formats;
    fs::create_directories(folder);
    const ProgramRun run = RunProgram(SondriftDiscPath(), {.args = {"--format", c.formats, (dir / "disc.cue").string()},
                                                           .workingDirectory = folder.string()});
    ASSERT_EQ(run.exitStatus, 0) << c.formats << ": " << run.err;
    const std::string log = FileBytes(folder / "tracks.log");
    for (const char* name : {"TRACK01.wav", "TRACK02.wav"}) {
      const WavFile wav = ReadWavFile((folder / name).string());
      ASSERT_TRUE(wav.bValid) << c.formats << " " << name << ": " << wav.problem;
      const std::string in = c.beside ? "      " : "    ";
      const std::string lines = in + "sample rate: " + std::to_string(wav.dwSampleRate) + "\n" + in + "bits: " +
                                std::to_string(wav.wBitsPerSample) + "\n" + in + "channels: " + std::to_string(wav.wChannels) +
                                "\n" + in + "decoded CRC: \"" + Crc32Text(wav.data) + "\"\n";
      EXPECT_EQ(wav.dwSampleRate, 32000u) << name;
      // Each entry names its 32 kHz file, with the file CRC of its data, and tells it as it is.
      const std::string opening = c.beside ? "    32 kHz WAV:\n      file: \"" + std::string(name) + "\"\n" : "    format: WAV\n";
      const std::size_t entry = log.find(std::string("\n  - number: ") + name[6]);
      const std::size_t at = log.find("    file CRC: \"" + Crc32Text(wav.data) + "\"\n", entry);
      ASSERT_NE(at, std::string::npos) << c.formats << " " << name << "\n" << log;
      EXPECT_NE(log.find(opening + lines, at), std::string::npos) << c.formats << " " << name << "\n" << log;
    }
  }
}

}  // namespace
}  // namespace sondrift_tests
