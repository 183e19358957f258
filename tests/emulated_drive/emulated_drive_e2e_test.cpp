// The built program and libcdio's own tools on the emulated drive (libcdio's Linux driver,
// unmodified, talking to the drive through the preloaded emulator): what they report and rip
// from the drive equals what they report and rip from the same disc as an image.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/image_folder.h"
#include "tests/support/program_lookup.h"
#include "tests/support/read_checksums_reference.h"
#include "tests/support/run_program.h"
#include "tests/support/wav_file.h"
#include "tests/test_disc.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

const test_disc::DiscPlan& Plan() {
  // Tracks start at 150, 3225 and 5225; the lead-out at 6725.
  static const test_disc::DiscPlan plan{{{3000, 150}, {2000, 75}, {1500, 0}}, "0761234567890", {}, 5};
  return plan;
}

// Lines of the drive's log that start with `prefix`.
std::vector<std::string> LogLines(const fs::path& log, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(FileBytes(log));
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(prefix)) lines.push_back(line);
  return lines;
}

class EmulatedDriveE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_ / "image");
    fs::create_directory(dir_ / "drive");
    std::ofstream(dir_ / "sr0").close();  // the node's path exists, as a device node's does
  }

  std::string Image() const { return dir_.image(); }
  fs::path Log() const { return dir_ / "drive.log"; }

  // `program` with the emulated drive preloaded and set up by `knobs` (the disc and the log are
  // added), run in the drive folder.
  ProgramOptions OnDrive(const std::string& knobs) const {
    ProgramOptions options;
    options.env["LD_PRELOAD"] = EMULATED_DRIVE_LIBRARY;
    options.env["EMULATED_DRIVE"] = knobs + ",log=" + Log().string();
    // The sanitizer build's runtime need not come first when the emulator is preloaded.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    options.workingDirectory = (dir_ / "drive").string();
    return options;
  }
  std::string Node() const { return (dir_ / "sr0").string(); }
  // The name of the disc's AccurateRip response, as --info tells it of the image.
  std::string AccurateRipName() const {
    ProgramOptions info;
    info.args = {"--info", Image()};
    const ProgramRun told = RunProgram(SondriftDiscPath(), info);
    EXPECT_EQ(told.exitStatus, 0) << told.err;
    const std::size_t at = told.out.find("\nAccurateRip ");
    if (at == std::string::npos) return "";
    return told.out.substr(at + 13, told.out.find('\n', at + 13) - at - 13);
  }
  // The program on the emulated drive at the test's own node.
  ProgramRun SondriftOnNode(const std::string& knobs, const std::string& input) const {
    return RunSondrift(Node(), input, {}, OnDrive(knobs + ",node=" + Node()));
  }
  // The same run on the image itself, in a folder of its own.
  ProgramRun SondriftOnImage(const std::string& input) const { return RunSondrift(Image(), input, dir_ / "image"); }
  WavFile DriveWav(const std::string& name) const { return ReadWavFile((dir_ / "drive" / name).string()); }
  WavFile ImageWav(const std::string& name) const { return ReadWavFile((dir_ / "image" / name).string()); }

  const ImageFolder dir_{Plan(), "sondrift-drive"};
};

TEST_F(EmulatedDriveE2E, TheDriveReportsAndRipsAsTheImageDoes) {
  // Found as the first drive at /dev/sr0, or named by its node: the same report and the same
  // track, byte for byte (UPC, tracks, total time, the status line of a closed drive with a disc).
  const ProgramRun image = SondriftOnImage("song t2");
  ASSERT_EQ(image.exitStatus, 0) << image.err;
  const WavFile imageWav = ImageWav("song.wav");
  ASSERT_TRUE(imageWav.bValid) << imageWav.problem;
  struct Case {
    const char* what;
    std::string knobs, drive;
  };
  for (const Case& c : {Case{"the first drive", "image=" + Image(), "auto"},
                        Case{"a named node", "image=" + Image() + ",node=" + Node(), Node()}}) {
    // libcdio looks at /dev/cdrom and /dev/dvd before /dev/sr0: a real drive there comes first.
    if (c.drive == "auto" && (fs::exists("/dev/cdrom") || fs::exists("/dev/dvd"))) {
      std::cout << "[ SKIPPED  ] " << c.what << ": this machine has a drive libcdio finds first\n";
      continue;
    }
    const ProgramRun run = RunSondrift(c.drive, "song t2", {}, OnDrive(c.knobs));
    EXPECT_EQ(run.exitStatus, 0) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, image.out) << c.what;
    EXPECT_EQ(run.err, image.err) << c.what;
    const WavFile wav = DriveWav("song.wav");
    EXPECT_TRUE(wav.bValid) << c.what << ": " << wav.problem;
    EXPECT_TRUE(wav.data == imageWav.data) << c.what;
    EXPECT_FALSE(LogLines(Log(), "READ CD").empty()) << c.what << ": the drive was not read";
    fs::remove(Log());
  }
}

TEST_F(EmulatedDriveE2E, AReadOffsetRipsAsTheDriveModelsOffsetDoes) {
  // A drive of read offset N (its data N samples early) and the drive model's offset of 4N bytes
  // on the image are two independent accounts of one drive: the same rip, byte for byte (and not
  // the exact drive's).
  const ProgramRun exact = SondriftOnImage("exact t2");
  const WavFile exactWav = ImageWav("exact.wav");
  for (const int samples : {30, -667, 1200}) {
    ProgramOptions onImage;
    onImage.env["SONDRIFT_DRIVE"] = Image();
    onImage.env["SONDRIFT_DRIVE_MODEL"] = "offset=" + std::to_string(4 * samples);
    onImage.input = "song t2";
    onImage.workingDirectory = (dir_ / "image").string();
    const ProgramRun expected = RunProgram(SondriftPath(), onImage);
    const ProgramRun run = SondriftOnNode("image=" + Image() + ",offset=" + std::to_string(samples), "song t2");
    EXPECT_EQ(run.exitStatus, 0) << samples << ": " << run.err;
    EXPECT_EQ(run.out, expected.out) << samples;
    const WavFile wav = DriveWav("song.wav");
    EXPECT_TRUE(wav.bValid) << samples << ": " << wav.problem;
    EXPECT_TRUE(wav.data == ImageWav("song.wav").data) << samples;
    EXPECT_FALSE(wav.data == exactWav.data) << samples;
  }
}

// The last line of standard error, without its newline.
std::string Summary(const std::string& err) {
  const std::size_t end = err.find_last_not_of('\n');
  const std::size_t start = err.rfind('\n', end);
  return err.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// The part of a summary from the read CRC to the ending.
std::string ReadPart(const std::string& summary) {
  const std::size_t at = summary.find("; read CRC-32 ");
  return at == std::string::npos ? "" : summary.substr(at, summary.rfind("; ") - at);
}

TEST_F(EmulatedDriveE2E, EveryTrackReadsAsTheImagesBytesWithSilenceAtTheJoins) {
  // Digital silence across chunk joins of every track (221 sectors after each start, and more):
  // through the drive, each track's read CRC is zlib's CRC-32 of the image's bytes of the track,
  // its AccurateRip sums whipper's, and the statistics stay 0.
  test_disc::DiscPlan plan = Plan();
  plan.silences = {{350, 40}, {3420, 60}, {3650, 20}, {5420, 50}};
  test_disc::WriteImage(plan, (dir_ / "silent.cue").string());
  const std::string image = (dir_ / "silent.cue").string();
  const std::int32_t starts[] = {150, 3225, 5225, 6725};
  for (int t = 1; t <= 3; ++t) {
    const std::string answers = "song t" + std::to_string(t);
    const ProgramRun run = SondriftOnNode("image=" + image, answers);
    EXPECT_EQ(run.exitStatus, 0) << answers << ": " << run.err;
    EXPECT_TRUE(run.out.ends_with("nOffMin : 0\n       nOffMax : 0\n       nRepMin : 0\n       nRepMax : 0\n"))
        << answers << ":\n" << run.out;
    EXPECT_EQ(ReadPart(Summary(run.err)),
              TrackChecksumsText(
                  test_disc::SectorBytes(plan, starts[t - 1], static_cast<std::uint32_t>(starts[t] - starts[t - 1])), t, 3))
        << answers << ": " << run.err;
  }
}

TEST_F(EmulatedDriveE2E, TheReadOffsetCorrectionGivesTheImagesChecksums) {
  // A drive whose read offset is +667 as AccurateRip lists it: corrected by the same number
  // (SONDRIFT_READ_OFFSET=667) it reads the image's bytes, so its read CRC and AccurateRip sums
  // are the image's; uncorrected they differ.
  const ProgramRun image = SondriftOnImage("song t2");
  ASSERT_EQ(image.exitStatus, 0) << image.err;
  const std::string expected = ReadPart(Summary(image.err));
  ASSERT_NE(expected.find("AccurateRip"), std::string::npos) << image.err;
  EXPECT_EQ(expected, TrackChecksumsText(test_disc::SectorBytes(Plan(), 3225, 2000), 2, 3));
  ProgramOptions corrected = OnDrive("image=" + Image() + ",offset=667,node=" + Node());
  corrected.env["SONDRIFT_DRIVE"] = Node();
  corrected.env["SONDRIFT_READ_OFFSET"] = "667";
  corrected.input = "song t2";
  const ProgramRun run = RunProgram(SondriftPath(), corrected);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReadPart(Summary(run.err)), expected) << run.err;
  EXPECT_TRUE(DriveWav("song.wav").data == ImageWav("song.wav").data);

  const ProgramRun uncorrected = SondriftOnNode("image=" + Image() + ",offset=667", "song t2");
  EXPECT_EQ(uncorrected.exitStatus, 0) << uncorrected.err;
  const std::string read = ReadPart(Summary(uncorrected.err));
  EXPECT_NE(read.find("AccurateRip"), std::string::npos) << uncorrected.err;
  EXPECT_EQ(read.find(expected.substr(0, 22)), std::string::npos) << "the read CRC is the image's: " << read;
  EXPECT_EQ(read.find(expected.substr(expected.find("AccurateRip"))), std::string::npos) << read;
}

TEST_F(EmulatedDriveE2E, PublicImagesReportAndRipAsFromTheImage) {
  // libcdio's own test discs: a catalog number and a data file named in another case; tracks
  // numbered from 4. (A data track differs on purpose: a drive refuses CD-DA reads of it.)
  const fs::path data = fs::path(SONDRIFT_TESTDATA) / "libcdio";
  if (!fs::is_directory(data)) GTEST_SKIP() << "no test data folder";
  for (const char* name : {"cdda.cue", "cdda_4_5.cue"}) {
    const std::string image = (data / name).string();
    ProgramOptions onImage;
    onImage.env["SONDRIFT_DRIVE"] = image;
    onImage.input = "song 0 300";
    onImage.workingDirectory = (dir_ / "image").string();
    const ProgramRun expected = RunProgram(SondriftPath(), onImage);
    const ProgramRun run = SondriftOnNode("image=" + image, "song 0 300");
    EXPECT_EQ(run.exitStatus, expected.exitStatus) << name;
    EXPECT_EQ(run.out, expected.out) << name;
    EXPECT_EQ(run.err, expected.err) << name;
    const WavFile wav = DriveWav("song.wav");
    EXPECT_TRUE(wav.bValid) << name << ": " << wav.problem;
    EXPECT_GT(wav.data.size(), 0u) << name;
    EXPECT_TRUE(wav.data == ImageWav("song.wav").data) << name;
  }
}

TEST_F(EmulatedDriveE2E, ADriveWithoutADiscIsNotReady) {
  // The report of an empty drive (no tracks, 13 zeros), then "Drive not ready." at the first
  // read and a WAV file that holds its header alone. The status line shows the open door.
  struct Case {
    const char* what;
    std::string knobs, status;
  };
  for (const Case& c : {Case{"no disc", "nodisc", "000010100"},
                        Case{"an open tray", "image=" + Image() + ",tray=open", "000010101"}}) {
    const ProgramRun run = SondriftOnNode(c.knobs, "empty 0 1000");
    EXPECT_NE(run.out.find("UPC code : 0000000000000\n"), std::string::npos) << c.what;
    EXPECT_NE(run.out.find("CD-ROM driver status : " + c.status + "\n"), std::string::npos) << c.what << run.out;
    EXPECT_NE(run.err.find("Device error: Drive not ready.\n"), std::string::npos) << c.what << ": " << run.err;
    const WavFile wav = DriveWav("empty.wav");
    EXPECT_TRUE(wav.bValid) << c.what << ": " << wav.problem;
    EXPECT_EQ(wav.dwDataSize, 0u) << c.what;
  }
}

TEST_F(EmulatedDriveE2E, AMediumErrorEndsTheRunWithTheDeviceErrorBox) {
  // Sense 3/11/00 inside track 2: the device error box with "Read fault.", and a valid WAV
  // holding the track's audio up to the chunk before the failed read.
  const ProgramRun image = SondriftOnImage("song t2");
  const WavFile whole = ImageWav("song.wav");
  const ProgramRun run = SondriftOnNode("image=" + Image() + ",error=4200-4210", "song t2");
  EXPECT_NE(run.err.find("Device error: Read fault.\n"), std::string::npos) << run.err;
  const WavFile wav = DriveWav("song.wav");
  ASSERT_TRUE(wav.bValid) << wav.problem;
  EXPECT_GT(wav.data.size(), 0u);
  EXPECT_LT(wav.data.size(), whole.data.size());
  EXPECT_TRUE(std::equal(wav.data.begin(), wav.data.end(), whole.data.begin()));
  EXPECT_FALSE(LogLines(Log(), "READ CD").back().find("sense 3/11/00") == std::string::npos);
  // The sense data name the sector that failed; the summary says it after the chunk's.
  EXPECT_TRUE(run.err.ends_with("Read fault. (sector 4200)\n")) << run.err;
}

TEST_F(EmulatedDriveE2E, SondriftDiscNamesTheDriveOrTheImageInInfoTheLogAndTheSummary) {
  // A drive by its node and its INQUIRY names (found by auto, or named), an image as an image:
  // the first line of --info, the log's drive entry and the line before the summary.
  struct Case {
    const char* what;
    std::string knobs, path, named, kind, device;
  };
  const std::string emulated = ": EMULATED CD-ROM DRIVE 1.0";
  for (const Case& c : {Case{"the first drive", "image=" + Image(), "auto", "auto: drive /dev/sr0" + emulated, "drive", "/dev/sr0"},
                        Case{"a named node", "image=" + Image() + ",node=" + Node(), Node(),
                             Node() + ": drive " + Node() + emulated, "drive", Node()},
                        Case{"the image", "", Image(), Image() + ": image " + Image(), "image", Image()}}) {
    if (c.path == "auto" && (fs::exists("/dev/cdrom") || fs::exists("/dev/dvd"))) {
      std::cout << "[ SKIPPED  ] " << c.what << ": this machine has a drive libcdio finds first\n";
      continue;
    }
    const fs::path folder = dir_ / "named" / c.kind / (c.path == "auto" ? "auto" : "node");
    fs::create_directories(folder);
    ProgramOptions options = c.knobs.empty() ? ProgramOptions{} : OnDrive(c.knobs);
    options.workingDirectory = folder.string();
    options.args = {"--info", c.path};
    const ProgramRun info = RunProgram(SondriftDiscPath(), options);
    ASSERT_EQ(info.exitStatus, 0) << c.what << ": " << info.err;
    EXPECT_EQ(info.out.substr(0, info.out.find('\n')), "disc " + c.named) << c.what;
    options.args.erase(options.args.begin());
    options.args.push_back("1");
    const ProgramRun rip = RunProgram(SondriftDiscPath(), options);
    ASSERT_EQ(rip.exitStatus, 0) << c.what << ": " << rip.err;
    // Track 1 and the audio hidden before it.
    const std::string summaryLine = c.named.substr(c.named.find(": ") + 2) + "\n2 of 2 audio tracks ripped completely\n";
    EXPECT_TRUE(rip.out.ends_with(summaryLine)) << c.what << "\n" << rip.out;
    const std::string log = FileBytes(folder / "tracks.log");
    EXPECT_NE(log.find("\n  kind: \"" + c.kind + "\"\n  device: \"" + c.device + "\"\n"), std::string::npos)
        << c.what << "\n" << log;
    fs::remove(Log());
  }
}

TEST_F(EmulatedDriveE2E, ADriveOffsetListGivesTheDrivesCorrectionWhenNoSettingDoes) {
  // A list made here (69-byte records: the correction, then "VENDOR - MODEL" and NULs) names the
  // emulated drive with +48: without SONDRIFT_READ_OFFSET the runs take it, reading what they
  // read with the setting at 48; the setting comes first; a drive or image the list does not
  // name reads at 0; a list that is no whole records stops the rip.
  const auto list = [&](const std::string& name, std::int16_t correction, std::size_t extra = 0) {
    std::string bytes(69 + extra, '\0');
    bytes[0] = static_cast<char>(correction & 0xff);
    bytes[1] = static_cast<char>((correction >> 8) & 0xff);
    bytes.replace(2, name.size(), name);
    const fs::path file = dir_ / ("offsets-" + std::to_string(correction) + "-" + std::to_string(extra) + ".bin");
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  };
  const std::string emulated = list("EMULATED - CD-ROM DRIVE", 48);
  const std::string other = list("PLEXTOR - DVDR   PX-716A", 30);
  const std::string broken = list("EMULATED - CD-ROM DRIVE", 48, 1);
  struct Case {
    const char* what;
    std::string disc, table, setting;
    int status;
    std::string offset, source;
  };
  const Case cases[] = {
      {"the drive listed", Node(), emulated, "", 0, "48", "table"},
      {"the setting first", Node(), emulated, "6", 0, "6", "setting"},
      {"the setting at 48", Node(), "", "48", 0, "48", "setting"},
      {"another drive listed", Node(), other, "", 0, "0", "none"},
      {"an image", Image(), emulated, "", 0, "0", "none"},
      {"no whole records", Node(), broken, "", 2, "", ""},
  };
  std::map<std::string, std::string> tracks;  // TRACK01.wav by case
  for (const Case& c : cases) {
    const fs::path folder = dir_ / "offsets" / c.what;
    fs::create_directories(folder);
    ProgramOptions options = OnDrive("image=" + Image() + ",node=" + Node());
    options.workingDirectory = folder.string();
    if (!c.setting.empty()) options.env["SONDRIFT_READ_OFFSET"] = c.setting;
    options.args = {c.disc, "1"};
    if (!c.table.empty()) options.args.insert(options.args.begin(), {"--drive-offsets", c.table});
    const ProgramRun run = RunProgram(SondriftDiscPath(), options);
    ASSERT_EQ(run.exitStatus, c.status) << c.what << ": " << run.err;
    if (c.status != 0) {
      EXPECT_NE(run.err.find("sondrift-disc: --drive-offsets: " + broken +
                             ": not a drive offset list: 70 bytes are no whole number of 69-byte records\n"),
                std::string::npos)
          << run.err;
      EXPECT_FALSE(fs::exists(folder / "TRACK01.wav")) << c.what;
      continue;
    }
    const std::string log = FileBytes(folder / "tracks.log");
    EXPECT_NE(log.find("\nread offset: " + c.offset + "\nread offset from: \"" + c.source + "\"\n"), std::string::npos)
        << c.what << "\n" << log;
    tracks[c.what] = FileBytes(folder / "TRACK01.wav");
  }
  EXPECT_EQ(tracks["the drive listed"], tracks["the setting at 48"]);
  EXPECT_NE(tracks["the drive listed"], tracks["another drive listed"]);
  EXPECT_NE(tracks["the setting first"], tracks["the setting at 48"]);
}

// An AccurateRip response of one submission for the plan's disc, made here from its true audio:
// every track's v1 sum (the first track from its 2940th sample, the last to 2940 samples before
// its end) and the v1 sum of its frame 450, at confidence 5; the header from --info's file name.
// `pressing`: of a pressing whose tracks start that many samples later (silence off the disc).
std::string TrueResponse(const std::string& fileName, std::int32_t pressing = 0) {
  unsigned count = 0, id1 = 0, id2 = 0, freedb = 0;
  EXPECT_EQ(std::sscanf(fileName.c_str(), "dBAR-%3u-%8x-%8x-%8x.bin", &count, &id1, &id2, &freedb), 4) << fileName;
  std::string bytes;
  const auto word = [&](std::uint32_t w) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(w >> (8 * i));
  };
  bytes += static_cast<char>(count);
  word(id1), word(id2), word(freedb);
  const test_disc::Layout layout = test_disc::LayoutOf(Plan());
  for (std::size_t t = 0; t < layout.trackStarts.size(); ++t) {
    const std::int32_t end = t + 1 < layout.trackStarts.size() ? layout.trackStarts[t + 1] : layout.leadOut;
    const std::vector<std::uint8_t> audio =
        test_disc::StreamBytes(Plan(), std::int64_t{layout.trackStarts[t]} * 2352 + std::int64_t{pressing} * 4,
                               static_cast<std::size_t>(end - layout.trackStarts[t]) * 2352);
    const auto sample = [&](std::size_t i) {
      return std::uint32_t{audio[4 * i]} | std::uint32_t{audio[4 * i + 1]} << 8 | std::uint32_t{audio[4 * i + 2]} << 16 |
             std::uint32_t{audio[4 * i + 3]} << 24;
    };
    const std::size_t samples = audio.size() / 4;
    const std::size_t first = t == 0 ? 2940 : 1;
    const std::size_t last = t + 1 == layout.trackStarts.size() ? samples - 2940 : samples;
    std::uint32_t v1 = 0, frame = 0;
    for (std::size_t p = first; p <= last; ++p) v1 += sample(p - 1) * static_cast<std::uint32_t>(p);
    for (std::size_t p = 1; p <= 588; ++p) frame += sample(450 * 588 + p - 1) * static_cast<std::uint32_t>(p);
    bytes += '\x05', word(v1), word(frame);
  }
  return bytes;
}

TEST_F(EmulatedDriveE2E, FindOffsetFindsTheDrivesReadOffsetExactly) {
  // The emulated drive at each offset, a response made from the disc's true audio: the audio read
  // once, the sums slid, the offset found with every track agreeing, and nothing else found.
  const std::string name = AccurateRipName();
  ASSERT_FALSE(name.empty());
  const fs::path response = dir_ / "response.bin";
  std::ofstream(response, std::ios::binary) << TrueResponse(name);
  for (const int offset : {-1164, -667, -48, 0, 6, 48, 667, 1776}) {
    ProgramOptions options = OnDrive("image=" + Image() + ",node=" + Node() + ",offset=" + std::to_string(offset));
    options.args = {"--find-offset", "--accuraterip", response.string(), Node()};
    const ProgramRun run = RunProgram(SondriftDiscPath(), options);
    ASSERT_EQ(run.exitStatus, 0) << offset << ": " << run.err;
    char expected[96];
    std::snprintf(expected, sizeof expected, "read offset %+d: tracks 01, 02, 03 agree\n", offset);
    EXPECT_EQ(run.out, "drive " + Node() + ": EMULATED CD-ROM DRIVE 1.0\n" + expected) << offset;
    fs::remove(Log());
  }
  // A response of this disc whose sums are of other audio (every byte of its entries changed)
  // agrees at no offset.
  std::string other = TrueResponse(name);
  for (std::size_t i = 13; i < other.size(); ++i) other[i] = static_cast<char>(other[i] ^ 0x5a);
  for (std::size_t i = 13; i < other.size(); i += 9) other[i] = '\x05';
  std::ofstream(response, std::ios::binary | std::ios::trunc) << other;
  ProgramOptions options = OnDrive("image=" + Image() + ",node=" + Node() + ",offset=6");
  options.args = {"--find-offset", "--accuraterip", response.string(), Node()};
  const ProgramRun none = RunProgram(SondriftDiscPath(), options);
  EXPECT_EQ(none.exitStatus, 1) << none.err;
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("no read offset from -5880 to +5880 samples makes two tracks agree"), std::string::npos) << none.err;
}

// The files a rip left in `folder` but its log (which carries the date), by name.
std::map<std::string, std::string> RipFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().filename() != "tracks.log")
      files[entry.path().filename().string()] = FileBytes(entry.path());
  return files;
}

TEST_F(EmulatedDriveE2E, ARipWithAResponseFindsTheReadOffsetWhenNothingSetsIt) {
  // A rip of track 1 given a response made from the disc's true audio, without SONDRIFT_READ_OFFSET
  // or a drive offset list: the offset found from the disc (tracks 01 and 02 read, track 03 never),
  // and the files those of a rip with the setting at that offset. The setting comes first and
  // nothing is searched; a response of other audio, or of two pressings, finds no one offset and
  // the rip goes on at 0, saying why.
  const std::string name = AccurateRipName();
  ASSERT_FALSE(name.empty());
  std::string other = TrueResponse(name);
  for (std::size_t i = 13; i < other.size(); ++i) other[i] = static_cast<char>(other[i] ^ 0x5a);
  for (std::size_t i = 13; i < other.size(); i += 9) other[i] = '\x05';
  const std::map<std::string, std::string> responses{
      {"true", TrueResponse(name)}, {"other", other}, {"two pressings", TrueResponse(name) + TrueResponse(name, 12)}};
  for (const auto& [what, bytes] : responses) std::ofstream(dir_ / (what + ".bin"), std::ios::binary) << bytes;
  struct Case {
    const char* what;
    int offset;                  // the emulated drive's
    std::string response, setting;
    std::string logged, source;  // the log's read offset and where it came from
    std::string said;            // a line of standard output, or of standard error after "sondrift-disc: "
    std::string sameAs;          // the setting whose rip gives the same files
  };
  const std::string noneFound = "no read offset from -5880 to +5880 samples makes two tracks agree with the "
                                "AccurateRip response: read offset 0";
  const Case cases[] = {
      {"+48 found", 48, "true", "", "48", "found",
       "read offset +48: tracks 01, 02 agree with the AccurateRip response: found from the disc", "48"},
      {"-667 found", -667, "true", "", "-667", "found",
       "read offset -667: tracks 01, 02 agree with the AccurateRip response: found from the disc", "-667"},
      {"the setting first", 48, "true", "0", "0", "setting", "", "0"},
      {"another disc's sums", 48, "other", "", "0", "none", noneFound, "0"},
      {"two pressings", 48, "two pressings", "", "0", "none",
       "the tracks agree with the AccurateRip response at read offsets +48, +60: one is a pressing's, which this "
       "response cannot tell apart from the drive's: read offset 0",
       "0"},
  };
  const std::regex read(R"(READ CD (\d+) (\d+): .*)");
  for (const Case& c : cases) {
    const std::string knobs = "image=" + Image() + ",node=" + Node() + ",offset=" + std::to_string(c.offset);
    const auto rip = [&](const std::string& folderName, const std::string& setting, bool response) {
      const fs::path folder = dir_ / "found" / folderName;
      fs::create_directories(folder);
      ProgramOptions options = OnDrive(knobs);
      options.workingDirectory = folder.string();
      if (!setting.empty()) options.env["SONDRIFT_READ_OFFSET"] = setting;
      options.args = {Node(), "1"};
      if (response) options.args.insert(options.args.begin(), {"--accuraterip", (dir_ / (c.response + ".bin")).string()});
      fs::remove(Log());
      return RunProgram(SondriftDiscPath(), options);
    };
    const ProgramRun run = rip(c.what, c.setting, true);
    ASSERT_EQ(run.exitStatus, 0) << c.what << ": " << run.err;
    const std::string log = FileBytes(dir_ / "found" / c.what / "tracks.log");
    EXPECT_NE(log.find("\nread offset: " + c.logged + "\nread offset from: \"" + c.source + "\"\n"), std::string::npos)
        << c.what << "\n" << log;
    const bool found = std::string(c.source) == "found";
    if (found) {
      EXPECT_TRUE(run.out.starts_with(c.said + "\n")) << c.what << "\n" << run.out;
      EXPECT_EQ(run.out.find(c.said, 1), std::string::npos) << c.what << ": said more than once\n" << run.out;
    }
    EXPECT_EQ(run.err.find("sondrift-disc: " + c.said + "\n") != std::string::npos, !found && !c.said.empty())
        << c.what << "\n" << run.err;
    EXPECT_EQ(run.out.find("found from the disc") != std::string::npos, found) << c.what << "\n" << run.out;
    EXPECT_EQ(run.err.find("read offset 0") != std::string::npos, c.source == std::string("none")) << c.what << "\n" << run.err;
    if (found) {
      // The search stops once tracks 01 and 02 agree: nothing past track 02's margin is read.
      for (const std::string& line : LogLines(Log(), "READ CD")) {
        std::smatch m;
        if (std::regex_match(line, m, read)) {
          EXPECT_LT(std::stoi(m[1]), 5225 + 10) << c.what << ": " << line;
        }
      }
    }
    const std::map<std::string, std::string> files = RipFiles(dir_ / "found" / c.what);
    const ProgramRun reference = rip(std::string(c.what) + " at the setting", c.sameAs, false);
    ASSERT_EQ(reference.exitStatus, 0) << c.what << ": " << reference.err;
    EXPECT_TRUE(files.contains("TRACK01.wav")) << c.what;
    EXPECT_TRUE(files == RipFiles(dir_ / "found" / (std::string(c.what) + " at the setting"))) << c.what;
  }
}

// The lines of `text` that start with `topic` and ": ".
std::vector<std::string> FindingsOf(const std::string& text, const std::string& topic) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(topic + ": ")) lines.push_back(line);
  return lines;
}

TEST_F(EmulatedDriveE2E, AnalyzeReportsTheDrivesCacheC2PointersAndReadOffsetAsSet) {
  // Sectors 400-403 of the disc garbled: the sectors read with their bytes (shifted by the read
  // offset) read differently each time, and the first of them measures the cache. With a response
  // built from the disc's true audio the offset set is the offset found.
  const std::string name = AccurateRipName();
  ASSERT_FALSE(name.empty());
  const fs::path response = dir_ / "response.bin";
  std::ofstream(response, std::ios::binary) << TrueResponse(name);
  struct Case {
    std::string knobs;
    std::string varying;  // the sectors that read differently
    std::string cache;    // the cache's line from the witness on
    std::string c2;       // the start of the C2 pointers' line
    std::string offset;   // the read offset's line, whole ("" without a response)
  };
  const std::string held = ", whose reads vary, read again after ";
  const Case cases[] = {
      {"cache=0", "400-403", "cache: none (sector 400, whose reads vary, read again at once gives new bytes: every read reaches the disc; sure)",
       "C2 pointers: honest (", ""},
      {"cache=1000", "400-403",
       "cache: 1000 sectors, 2296 KiB (sector 400" + held + "999 sectors more gives the bytes of the read before, after 1000 new ones; sure)",
       "C2 pointers: honest (", ""},
      {"cache=1000,c2=none", "400-403",
       "cache: 1000 sectors, 2296 KiB (sector 400" + held + "999 sectors more gives the bytes of the read before, after 1000 new ones; sure)",
       "C2 pointers: none given (the drive gave no pointers with its reads of sectors 150-899; sure)", ""},
      {"c2=wrong", "400-403", "cache: none (sector 400, whose reads vary, read again at once gives new bytes: every read reaches the disc; sure)",
       "C2 pointers: wrong (", ""},
      // A USB bridge's limit of 8 sectors a command: the probe's requests of 16 are halved.
      {"cache=100,max=8", "400-403",
       "cache: 100 sectors, 229 KiB (sector 400" + held + "99 sectors more gives the bytes of the read before, after 100 new ones; sure)",
       "C2 pointers: honest (", ""},
      // 48 samples early: sector 404 begins with the last 192 bytes of the disc's 403.
      {"cache=16,offset=48", "400-404",
       "cache: 16 sectors, 36 KiB (sector 400" + held + "15 sectors more gives the bytes of the read before, after 16 new ones; sure)",
       "C2 pointers: honest (", "read offset: +48 (tracks 01, 02, 03 agree with the AccurateRip response there; sure)"},
      // 667 samples (2668 bytes) late: sector 398 ends with the first bytes of the disc's 400.
      {"offset=-667", "398-402", "cache: none (sector 398, whose reads vary, read again at once gives new bytes: every read reaches the disc; sure)",
       "C2 pointers: honest (", "read offset: -667 (tracks 01, 02, 03 agree with the AccurateRip response there; sure)"},
  };
  for (const Case& c : cases) {
    ProgramOptions options = OnDrive("image=" + Image() + ",node=" + Node() + ",garble=400-403," + c.knobs);
    options.args = {"--analyze", Node()};
    if (!c.offset.empty()) options.args.insert(options.args.begin() + 1, {"--accuraterip", response.string()});
    const ProgramRun run = RunProgram(SondriftDiscPath(), options);
    ASSERT_EQ(run.exitStatus, 0) << c.knobs << ": " << run.err;
    EXPECT_TRUE(run.out.starts_with("drive " + Node() + ": EMULATED CD-ROM DRIVE 1.0\n")) << run.out;
    EXPECT_EQ(FindingsOf(run.out, "varying reads"),
              std::vector<std::string>{"varying reads: sectors " + c.varying +
                                       " read differently each time (two reads of sectors 150-899 with 4500 other sectors read between; sure)"})
        << c.knobs;
    EXPECT_EQ(FindingsOf(run.out, "cache"), std::vector<std::string>{c.cache}) << c.knobs;
    const std::vector<std::string> c2 = FindingsOf(run.out, "C2 pointers");
    ASSERT_EQ(c2.size(), 1u) << run.out;
    EXPECT_TRUE(c2[0].starts_with(c.c2)) << c.knobs << ": " << c2[0];
    EXPECT_EQ(FindingsOf(run.out, "track 1's pregap"),
              std::vector<std::string>{"track 1's pregap: read (sectors 0-149 read; sure)"});
    EXPECT_EQ(FindingsOf(run.out, "sectors before 0"),
              std::vector<std::string>{"sectors before 0: not read (sector -1 fails: sector not found; sure)"});
    if (!c.offset.empty()) {
      EXPECT_EQ(FindingsOf(run.out, "read offset"), std::vector<std::string>{c.offset}) << c.knobs;
    }
    fs::remove(Log());
  }
}

TEST_F(EmulatedDriveE2E, AnalyzeNamesAnImageAsOneAndMeasuresItBehindTheDriveModel) {
  ProgramOptions image;
  image.args = {"--analyze", Image()};
  const ProgramRun plain = RunProgram(SondriftDiscPath(), image);
  ASSERT_EQ(plain.exitStatus, 0) << plain.err;
  EXPECT_EQ(plain.out, "image " + Image() + "\n"
                       "cache: none (an image is read from memory or its file, the same bytes every time; sure)\n"
                       "C2 pointers: none given (an image holds none; sure)\n"
                       "track 1's pregap: read (sectors 0-149 read; sure)\n"
                       "sectors before 0: not read (sector -1 fails: sector not found; sure)\n"
                       "read offset: not measured (no AccurateRip response given: --accuraterip FILE or "
                       "--fetch-accuraterip gives one; sure)\n");
  // The drive model in front of the image: its settings measured as the emulated drive's are.
  image.env["SONDRIFT_DRIVE_MODEL"] = "garble=400-403,cache=250,c2=wrong";
  const ProgramRun modelled = RunProgram(SondriftDiscPath(), image);
  ASSERT_EQ(modelled.exitStatus, 0) << modelled.err;
  EXPECT_TRUE(modelled.out.starts_with("image " + Image() + ", behind the drive model\n")) << modelled.out;
  EXPECT_EQ(FindingsOf(modelled.out, "cache"),
            std::vector<std::string>{"cache: 250 sectors, 574 KiB (sector 400, whose reads vary, read again after 249 sectors "
                                     "more gives the bytes of the read before, after 250 new ones; sure)"});
  const std::vector<std::string> c2 = FindingsOf(modelled.out, "C2 pointers");
  ASSERT_EQ(c2.size(), 1u) << modelled.out;
  EXPECT_TRUE(c2[0].starts_with("C2 pointers: wrong (")) << c2[0];
  // The drive model's constant displacement (bytes; positive: the data from before the sector
  // asked) is the read offset found with a response of the disc's true audio, and the image
  // itself reads at 0.
  const std::string name = AccurateRipName();
  ASSERT_FALSE(name.empty());
  const fs::path response = dir_ / "response.bin";
  std::ofstream(response, std::ios::binary) << TrueResponse(name);
  for (const auto& [model, offset] : std::vector<std::pair<std::string, std::string>>{
           {"", "+0"}, {"offset=192,cache=40", "+48"}, {"offset=-2668,c2=none", "-667"}}) {
    ProgramOptions options;
    options.args = {"--analyze", "--accuraterip", response.string(), Image()};
    if (!model.empty()) options.env["SONDRIFT_DRIVE_MODEL"] = model;
    const ProgramRun run = RunProgram(SondriftDiscPath(), options);
    ASSERT_EQ(run.exitStatus, 0) << model << ": " << run.err;
    EXPECT_EQ(FindingsOf(run.out, "read offset"),
              std::vector<std::string>{"read offset: " + offset + " (tracks 01, 02, 03 agree with the AccurateRip response there; sure)"})
        << model;
  }
}

TEST_F(EmulatedDriveE2E, APressingsTracksAreAccurateAtItsOffsetReadAgainThroughTheDrive) {
  // A drive of read offset +48, corrected by the setting, and a response of a pressing whose
  // tracks lie 12 samples later: each track misses at the read offset, is read again through the
  // drive (its node opened anew after the track's run, the correction applied) and is accurate
  // at pressing offset +12; the disc says so once.
  const std::string name = AccurateRipName();
  ASSERT_FALSE(name.empty());
  const fs::path response = dir_ / "pressing.bin";
  std::ofstream(response, std::ios::binary) << TrueResponse(name, 12);
  ProgramOptions options = OnDrive("image=" + Image() + ",node=" + Node() + ",offset=48");
  options.env["SONDRIFT_READ_OFFSET"] = "48";
  options.args = {"--accuraterip", response.string(), Node()};
  fs::create_directories(dir_ / "drive" / "pressing");
  options.workingDirectory = (dir_ / "drive" / "pressing").string();
  const ProgramRun run = RunProgram(SondriftDiscPath(), options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err.find("for another pressing"), std::string::npos) << run.err;
  const std::string line = "        complete; AccurateRip: accurate at pressing offset +12 (v1, confidence 5)";
  std::size_t lines = 0;
  for (std::size_t from = 0; (from = run.out.find(line + "\n", from)) != std::string::npos; ++from) ++lines;
  EXPECT_EQ(lines, 3u) << run.out;
  const std::string disc = "every track accurate at pressing offset +12: another pressing of the disc, or a read offset "
                           "12 samples off\n";
  EXPECT_TRUE(run.out.ends_with(disc)) << run.out;
  const std::string log = FileBytes(dir_ / "drive" / "pressing" / "tracks.log");
  EXPECT_NE(log.find("\npressing: \"" + disc.substr(0, disc.size() - 1) + "\"\n"), std::string::npos) << log;
  // The hidden track before track 1 has no entry in a response: nothing proves it.
  EXPECT_NE(log.find("\nverdict: \"complete, not verified: 4 of 4 audio tracks ripped completely, 3 accurate by "
                     "AccurateRip; neither verified by test and copy nor accurate by AccurateRip: track 00\"\n"),
            std::string::npos)
      << log;
}

TEST_F(EmulatedDriveE2E, SondriftDiscLogsTheDrivesIdentityAndTheImagesDiscIdsAndChecksums) {
  // The same disc through the drive and as the image: the log names the drive (its INQUIRY
  // data) only on the drive, and the disc, its IDs and every track's checksums alike.
  const auto ripIn = [&](const fs::path& folder, ProgramOptions options) {
    fs::create_directories(folder);
    options.workingDirectory = folder.string();
    const ProgramRun run = RunProgram(SondriftDiscPath(), options);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return FileBytes(folder / "tracks.log");
  };
  ProgramOptions onDrive = OnDrive("image=" + Image() + ",node=" + Node());
  onDrive.args = {Node()};
  const std::string drive = ripIn(dir_ / "drive" / "disc", onDrive);
  ProgramOptions onImage;
  onImage.args = {Image()};
  const std::string image = ripIn(dir_ / "image" / "disc", onImage);
  EXPECT_NE(drive.find("\n  vendor: \"EMULATED\"\n  model: \"CD-ROM DRIVE\"\n  revision: \"1.0\"\n"), std::string::npos)
      << drive;
  EXPECT_NE(image.find("\n  vendor: \"\"\n  model: \"\"\n  revision: \"\"\n"), std::string::npos) << image;
  // From the catalog on, the logs agree, pregaps too (the drive's from its Q sub-channel).
  // From the disc to the verdict: the closing SHA-256 line is of the whole text, the drive's too.
  const auto fromDisc = [](const std::string& log) {
    const std::size_t from = log.find("\ndisc:\n");
    return log.substr(from, log.rfind("\nSHA-256: ") - from);
  };
  EXPECT_EQ(fromDisc(drive), fromDisc(image));
  std::size_t complete = 0;
  for (std::size_t at = 0; (at = drive.find("    status: \"complete\"\n", at)) != std::string::npos; ++at) ++complete;
  // The hidden track before track 1 too, which no AccurateRip sums are of.
  EXPECT_EQ(complete, 4u) << drive;
  EXPECT_EQ(drive.find("copy CRC: null"), std::string::npos) << drive;
  ASSERT_NE(drive.find("\n  - number: 0\n    file: \"TRACK00.wav\"\n"), std::string::npos) << drive;
  EXPECT_EQ(drive.find("AccurateRip v2: null", drive.find("\n  - number: 1\n")), std::string::npos) << drive;
}

TEST_F(EmulatedDriveE2E, AScratchIsReadAgainWhereTheC2PointersFlagItAndReadsWrongWhereThereAreNone) {
  // Sectors 4000-4003 of track 2 garbled anew on every read, with no error. Where READ CD gives C2
  // pointers, honest or pointing at other bytes of those sectors, the sectors are read again
  // until their bytes settle: the image's read, the sectors named. A drive without them refuses
  // the first READ CD that asks (once; the read is sent again without) and reads them wrong, in
  // a complete rip, another way on each run with the same seed. Behind a read offset's
  // correction the pointers move with their bytes.
  struct Case {
    const char* c2;
    bool exact;
    const char* offset = nullptr;  // the drive's read offset, corrected by the setting
  };
  const ProgramRun image = SondriftOnImage("song t2");
  const std::string expected = ReadPart(Summary(image.err));
  for (const Case& c : {Case{"honest", true}, Case{"wrong", true}, Case{"none", false}, Case{"honest", true, "-667"}}) {
    std::vector<std::string> reads;
    for (const char* seed : {"3", "3"}) {
      fs::remove(Log());
      const std::string knobs = "image=" + Image() + ",garble=4000-4003,seed=" + seed + ",c2=" + c.c2 + ",node=" + Node();
      ProgramOptions options = OnDrive(c.offset ? knobs + ",offset=" + c.offset : knobs);
      if (c.offset) options.env["SONDRIFT_READ_OFFSET"] = c.offset;
      const ProgramRun run = RunSondrift(Node(), "song t2", {}, options);
      EXPECT_EQ(run.exitStatus, 0) << c.c2 << ": " << run.err;
      EXPECT_TRUE(Summary(run.err).ends_with("; complete")) << c.c2 << ": " << run.err;
      EXPECT_EQ(DriveWav("song.wav").data.size(), ImageWav("song.wav").data.size()) << c.c2;
      const std::vector<std::string> lines = LogLines(Log(), "READ CD");
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with(": sense 5/24/00"); }),
                c.exact ? 0 : 1)
          << c.c2;
      const bool named = run.err.find("sondrift: sectors 4000-4003 (00:10.25 into the range): read only when tried again\n") !=
                         std::string::npos;
      EXPECT_EQ(named, c.exact) << c.c2 << ": " << run.err;
      if (c.exact) {
        EXPECT_EQ(ReadPart(Summary(run.err)), expected) << c.c2 << ": " << run.err;
      } else {
        EXPECT_NE(ReadPart(Summary(run.err)), expected) << c.c2 << ": " << run.err;
      }
      reads.push_back(ReadPart(Summary(run.err)));
    }
    if (!c.exact) {
      EXPECT_NE(reads[0], reads[1]) << c.c2;
    }
  }
}

TEST_F(EmulatedDriveE2E, ADiscChangedDuringARunEndsIt) {
  // Another disc after four READ CD commands (the first chunk, the read that proves its start,
  // two more chunks): "Invalid disk change", and the WAV keeps the first disc's audio from before
  // the change, none of the second's.
  test_disc::DiscPlan other = Plan();
  other.seed = 77;
  test_disc::WriteImage(other, (dir_ / "other.cue").string());
  const ProgramRun image = SondriftOnImage("song t2");
  const WavFile whole = ImageWav("song.wav");
  const ProgramRun run =
      SondriftOnNode("image=" + Image() + ",swap=" + (dir_ / "other.cue").string() + ",swap_after=4", "song t2");
  EXPECT_NE(run.err.find("Device error: Invalid disk change\n"), std::string::npos) << run.err;
  const WavFile wav = DriveWav("song.wav");
  ASSERT_TRUE(wav.bValid) << wav.problem;
  EXPECT_GT(wav.data.size(), 0u);
  EXPECT_LT(wav.data.size(), whole.data.size());
  EXPECT_TRUE(std::equal(wav.data.begin(), wav.data.end(), whole.data.begin()));
}

TEST_F(EmulatedDriveE2E, ADriveTakingSixteenSectorsACommandStillRipsExactly) {
  // A USB bridge that refuses READ CD of more than 16 sectors: the reads are split to what it
  // takes and the track comes out as from the image.
  const ProgramRun image = SondriftOnImage("song t2");
  const ProgramRun run = SondriftOnNode("image=" + Image() + ",max=16", "song t2");
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, image.out);
  EXPECT_EQ(run.err, image.err);
  EXPECT_TRUE(DriveWav("song.wav").data == ImageWav("song.wav").data);
  const std::regex read(R"(READ CD (\d+) (\d+): good)");
  std::size_t good = 0;
  for (const std::string& line : LogLines(Log(), "READ CD")) {
    std::smatch m;
    if (!std::regex_match(line, m, read)) continue;
    EXPECT_LE(std::stoi(m[2]), 16) << line;
    ++good;
  }
  EXPECT_GT(good, 0u);
}

TEST_F(EmulatedDriveE2E, ASlowDriveShowsTheProgressDialog) {
  ProgramOptions options = OnDrive("image=" + Image() + ",delay=40,node=" + Node());
  options.env["SONDRIFT_DRIVE"] = Node();
  options.env["SONDRIFT_TERMINAL"] = "";  // the tests' default is none
  options.withTerminal = true;
  options.input = "song 3225 600";
  const ProgramRun run = RunProgram(SondriftPath(), options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.terminal.find("reading and converting from CD-DA"), std::string::npos);
  EXPECT_NE(run.terminal.find("memory allocated for 222 sectors"), std::string::npos);
  EXPECT_TRUE(DriveWav("song.wav").bValid);
}

TEST_F(EmulatedDriveE2E, AnEnhancedCdsAudioEndsAtItsSessionsLeadOut) {
  // Audio tracks 1 and 2 in the first session, a data track in the second (on the drive 11,400
  // sectors after the first session's lead-out at 5075, in the image right after it): track 2,
  // or a count that runs past it, ends at that lead-out, complete, with its read checksums; and
  // sondrift-disc rips both audio tracks so.
  test_disc::DiscPlan plan = Plan();
  plan.tracks = {{3000, 0}, {2000, 75}, {1500, 150, true, true}};
  test_disc::WriteImage(plan, (dir_ / "enhanced.cue").string());
  const std::string image = (dir_ / "enhanced.cue").string();
  const std::string crc = Crc32Text(test_disc::SectorBytes(plan, 3075, 2000));
  for (const char* input : {"song t2", "song 3075 20000"}) {
    ProgramOptions onImage;
    onImage.env["SONDRIFT_DRIVE"] = image;
    onImage.input = input;
    onImage.workingDirectory = (dir_ / "image").string();
    for (const ProgramRun& run : {SondriftOnNode("image=" + image, input), RunProgram(SondriftPath(), onImage)}) {
      EXPECT_EQ(run.exitStatus, 0) << input << ": " << run.err;
      EXPECT_NE(run.err.find("song.wav: 2000 sectors (00:26.50) of audio"), std::string::npos) << input << ": " << run.err;
      EXPECT_NE(run.err.find(std::string("read CRC-32 ") + crc), std::string::npos) << input << ": " << run.err;
      EXPECT_NE(run.err.find("; complete"), std::string::npos) << input << ": " << run.err;
    }
    EXPECT_TRUE(DriveWav("song.wav").data == ImageWav("song.wav").data) << input;
  }
  ProgramOptions disc = OnDrive("image=" + image + ",node=" + Node());
  disc.args = {Node()};
  const ProgramRun whole = RunProgram(SondriftDiscPath(), disc);
  EXPECT_EQ(whole.exitStatus, 0) << whole.err;
  EXPECT_NE(whole.err.find("TRACK02.wav: 2000 sectors"), std::string::npos) << whole.err;
  EXPECT_NE(whole.out.find("2 of 2 audio tracks ripped completely"), std::string::npos) << whole.out << whole.err;
}

TEST_F(EmulatedDriveE2E, AnEnhancedCdIsOneDiscAsAnImageAndThroughTheDrive) {
  // The sheet holds its sessions one after the other; the drive puts the first session's lead-out
  // (6750) and the second's lead-in (4500) between them, and the data track's 150-sector pregap
  // where the file holds none: the image is that same disc (table of contents, IDs), and a
  // positive read offset takes zeros past the audio session's lead-out, not the data session.
  for (const std::int32_t dataPregap : {150, 0}) {
    const std::string name = "enhanced" + std::to_string(dataPregap);
    test_disc::DiscPlan plan = Plan();
    plan.tracks = {{3000, 0}, {2000, 75}, {1500, dataPregap, true, true}};
    const std::string image = (dir_ / (name + ".cue")).string();
    test_disc::WriteImage(plan, image);
    ProgramOptions info;
    info.args = {"--info", image};
    const ProgramRun onImage = RunProgram(SondriftDiscPath(), info);
    ProgramOptions drive = OnDrive("image=" + image + ",node=" + Node());
    drive.args = {"--info", Node()};
    const ProgramRun onDrive = RunProgram(SondriftDiscPath(), drive);
    ASSERT_EQ(onImage.exitStatus, 0) << onImage.err;
    ASSERT_EQ(onDrive.exitStatus, 0) << onDrive.err;
    // All but the disc's name; the drive's pregaps from its Q sub-channel. Where the sheet gives
    // the data track no pregap, the 150 sectors the drive puts before it hold nothing it reads:
    // its Q cannot tell that pregap ("unknown"), the image tells none (0); that one is left out.
    const auto sameDisc = [dataPregap](const std::string& text) {
      static const std::regex dataTrackPregap("(track 03  data  .*)  pregap [^ ]+( \\([0-9:.]+\\))?");
      const std::string disc = text.substr(text.find('\n') + 1);
      return dataPregap > 0 ? disc : std::regex_replace(disc, dataTrackPregap, "$1");
    };
    EXPECT_EQ(sameDisc(onImage.out), sameDisc(onDrive.out)) << dataPregap;
    EXPECT_NE(onImage.out.find("start 16475 "), std::string::npos) << onImage.out;  // 5075 + 11400
    // With +1200 samples, the read of track 2 ends 1200 samples past the session's lead-out: zeros.
    std::vector<std::uint8_t> shifted(2003 * test_disc::kSectorBytes);
    test_disc::FillSectors(plan, 3075, 2003, shifted);
    std::fill(shifted.begin() + 2000 * test_disc::kSectorBytes, shifted.end(), 0);
    const std::string crc = Crc32Text(std::span(shifted).subspan(4800, 2000 * test_disc::kSectorBytes));
    for (const char* offset : {"1200", "-1200"}) {
      ProgramOptions ripImage;
      ripImage.env = {{"SONDRIFT_DRIVE", image}, {"SONDRIFT_READ_OFFSET", offset}};
      ripImage.input = "song t2";
      ripImage.workingDirectory = (dir_ / "image").string();
      const ProgramRun ripped = RunProgram(SondriftPath(), ripImage);
      ProgramOptions ripDrive = OnDrive("image=" + image + ",node=" + Node());
      ripDrive.env["SONDRIFT_DRIVE"] = Node();
      ripDrive.env["SONDRIFT_READ_OFFSET"] = offset;
      ripDrive.input = "song t2";
      const ProgramRun throughDrive = RunProgram(SondriftPath(), ripDrive);
      EXPECT_EQ(ripped.exitStatus, 0) << ripped.err;
      EXPECT_EQ(ripped.err, throughDrive.err) << dataPregap << " " << offset;
      if (offset == std::string("1200")) {
        EXPECT_NE(ripped.err.find(std::string("read CRC-32 ") + crc), std::string::npos) << ripped.err;
      }
      EXPECT_TRUE(ImageWav("song.wav").data == DriveWav("song.wav").data) << dataPregap << " " << offset;
    }
  }
}

// libcdio's own tools on the emulated drive read what they read from the image.
class LibcdioToolsOnTheDrive : public EmulatedDriveE2E {
 protected:
  void SetUp() override {
    EmulatedDriveE2E::SetUp();
    for (const char* tool : {"cd-info", "cd-paranoia"})
      if (FindOnPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
  }
  // cd-info's track list and MCN lines.
  static std::string TocLines(const std::string& out) {
    static const std::regex line(R"( *\d+: \d\d:\d\d:\d\d  \d+ (audio|data|leadout).*|Media Catalog Number.*)");
    std::string toc;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
      if (std::regex_match(l, line)) toc += l + "\n";
    return toc;
  }
};

TEST_F(LibcdioToolsOnTheDrive, CdInfoReadsTheImagesTableOfContents) {
  ProgramOptions onImage;
  onImage.args = {"--no-device-info", "--no-cddb", "--no-analyze", "-i", Image()};
  const ProgramRun image = RunProgram(FindOnPath("cd-info"), onImage);
  ProgramOptions onDrive = OnDrive("image=" + Image());
  onDrive.args = {"--no-cddb", "--no-analyze", "-C", "/dev/sr0"};
  const ProgramRun drive = RunProgram(FindOnPath("cd-info"), onDrive);
  EXPECT_EQ(drive.exitStatus, 0) << drive.err;
  const std::string toc = TocLines(image.out);
  EXPECT_NE(toc.find("Media Catalog Number (MCN): 0761234567890"), std::string::npos) << toc;
  EXPECT_NE(toc.find("3225 audio"), std::string::npos) << toc;
  EXPECT_EQ(TocLines(drive.out), toc);
  EXPECT_NE(drive.out.find("Can read CD-DA                          : Yes"), std::string::npos);
}

TEST_F(LibcdioToolsOnTheDrive, CdParanoiaRipsTheImagesAudio) {
  // Track 2 through cd-paranoia's checks (jitter, verification) and the drive's 16-sector limit:
  // the WAV's data is the image's bytes of the track.
  ProgramOptions options = OnDrive("image=" + Image() + ",max=16");
  options.args = {"-d", "/dev/sr0", "-w", "2", "track2.wav"};
  const ProgramRun run = RunProgram(FindOnPath("cd-paranoia"), options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const WavFile wav = DriveWav("track2.wav");
  ASSERT_TRUE(wav.bValid) << wav.problem;
  std::vector<std::uint8_t> expected(2000 * test_disc::kSectorBytes);
  test_disc::FillSectors(Plan(), 3225, 2000, expected);
  EXPECT_EQ(wav.data.size(), expected.size());
  EXPECT_TRUE(wav.data == expected);
}

}  // namespace
}  // namespace sondrift_tests

namespace sondrift_tests {
namespace {

// A small disc for the jittery drives: tracks start at 0, 600 and 1500; the lead-out at 2000.
test_disc::DiscPlan JitterPlan(bool ramp) {
  test_disc::DiscPlan plan{{{600, 0}, {900, 0}, {500, 0}}, "", {}, 21};
  plan.ramp = ramp;
  return plan;
}
constexpr std::int32_t kJitterStarts[] = {0, 600, 1500, 2000};

// The read CRC-32 values ("xxxxxxxx") in `text` after each `key`.
std::vector<std::string> CrcsAfter(const std::string& text, const std::string& key) {
  std::vector<std::string> crcs;
  for (std::size_t at = 0; (at = text.find(key, at)) != std::string::npos; at += key.size())
    crcs.push_back(text.substr(at + key.size(), 8));
  return crcs;
}

// The shift in stereo samples (within +-reach) at which track t of `plan`, read from there, has
// CRC-32 `crc`: proof that the read is the disc's stream without a skip or a repeat; nullopt
// when no shift gives it.
std::optional<int> ShiftOfTrack(const test_disc::DiscPlan& plan, int t, const std::string& crc, int reach) {
  const std::int32_t first = kJitterStarts[t - 1], count = kJitterStarts[t] - first;
  const std::int32_t margin = reach / 588 + 1;
  const std::vector<std::uint8_t> around =
      test_disc::SectorBytes(plan, first - margin, static_cast<std::uint32_t>(count + 2 * margin));
  const std::size_t bytes = static_cast<std::size_t>(count) * test_disc::kSectorBytes;
  for (int k = 0; k <= reach; ++k) {
    for (const int s : {k, -k}) {
      const std::size_t from = static_cast<std::size_t>(margin * test_disc::kSectorBytes + 4 * s);
      if (crc == Crc32Text(std::span(around).subspan(from, bytes))) return s;
    }
  }
  return std::nullopt;
}

class JitteryDriveE2E : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { std::ofstream(dir_ / "sr0").close(); }
  ProgramOptions OnDrive(const std::string& knobs) const {
    ProgramOptions options;
    options.env["LD_PRELOAD"] = EMULATED_DRIVE_LIBRARY;
    options.env["EMULATED_DRIVE"] = "image=" + dir_.image() + ",node=" + (dir_ / "sr0").string() + "," + knobs;
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    options.workingDirectory = dir_.path().string();
    return options;
  }
  const test_disc::DiscPlan plan_ = JitterPlan(GetParam());
  const ImageFolder dir_{plan_, "sondrift-jittery"};
};

TEST_P(JitteryDriveE2E, SondriftReadsEveryTrackAsTheDiscsStreamFromItsStart) {
  // Each READ CD lands elsewhere: every track is the disc's stream from its true start without a
  // skip or a repeat (its read CRC the image's), whether each chunk is one command or several
  // joined (max=16), for a drive that wanders within +-8 or +-250 samples on every command, that
  // slips by whole sectors, or both.
  for (const char* knobs : {"jitter=8", "jitter=250", "max=16,jitter=8", "max=16,jitter=250,slip=20000", "slip=50000",
                            "max=16,slip=50000"}) {
    for (const char* seed : {"1", "2", "3"}) {
      ProgramOptions options = OnDrive(std::string(knobs) + ",seed=" + seed);
      options.env["SONDRIFT_DRIVE"] = (dir_ / "sr0").string();
      for (int t = 1; t <= 3; ++t) {
        options.input = "song t" + std::to_string(t);
        const ProgramRun run = RunProgram(SondriftPath(), options);
        ASSERT_EQ(run.exitStatus, 0) << knobs << " seed " << seed << " t" << t << ": " << run.err;
        const std::vector<std::string> crcs = CrcsAfter(Summary(run.err), "read CRC-32 ");
        ASSERT_EQ(crcs.size(), 1u) << run.err;
        const std::optional<int> shift = ShiftOfTrack(plan_, t, crcs[0], 300);
        ASSERT_TRUE(shift) << knobs << " seed " << seed << " t" << t << ": a skip or a repeat";
        EXPECT_EQ(*shift, 0) << knobs << " seed " << seed << " t" << t;
      }
    }
  }
}

TEST_P(JitteryDriveE2E, SondriftDiscReadsEveryTrackAsTheDiscsStreamPlainAndWithTest) {
  // The same through sondrift-disc, which reads each track in a run of its own (with --test two,
  // whose read CRCs then agree): each track's copy and test CRCs are the image's.
  struct Case {
    const char* knobs;
    bool test;
  };
  for (const Case& c : {Case{"jitter=8,max=16", false}, Case{"jitter=8", true}, Case{"jitter=250", true},
                        Case{"jitter=250,slip=20000", false}, Case{"slip=50000", false}, Case{"slip=50000,max=16", true}}) {
    for (const char* seed : {"1", "2"}) {
      const std::string what = std::string(c.knobs) + ",seed=" + seed + (c.test ? " --test" : "");
      ProgramOptions options = OnDrive(std::string(c.knobs) + ",seed=" + seed);
      const fs::path folder = dir_ / ("rip-" + std::string(c.knobs) + "-" + seed + (c.test ? "-test" : ""));
      fs::create_directories(folder);
      options.workingDirectory = folder.string();
      options.args = {(dir_ / "sr0").string()};
      if (c.test) options.args.insert(options.args.begin(), "--test");
      const ProgramRun run = RunProgram(SondriftDiscPath(), options);
      EXPECT_EQ(run.exitStatus, 0) << what << ": " << run.err;
      const std::string log = FileBytes(folder / "tracks.log");
      for (const char* key : {"copy CRC: \"", "test CRC: \""}) {
        if (!c.test && std::string(key).starts_with("test")) continue;
        const std::vector<std::string> crcs = CrcsAfter(log, key);
        ASSERT_EQ(crcs.size(), 3u) << what << " " << key << log;
        for (int t = 1; t <= 3; ++t) {
          const std::optional<int> shift = ShiftOfTrack(plan_, t, crcs[t - 1], 300);
          ASSERT_TRUE(shift) << what << " " << key << " t" << t << ": a skip or a repeat";
          EXPECT_EQ(*shift, 0) << what << " " << key << " t" << t;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RampAndMusic, JitteryDriveE2E, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Ramp" : "Music"; });

}  // namespace
}  // namespace sondrift_tests
