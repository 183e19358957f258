// sondrift-disc --verify end to end: a fresh rip of a generated disc (a hidden track, pregaps, a
// catalog) and of the public images holds in every format, resumed too; each kind of change to
// the folder afterwards fails, naming what does not hold (a sample, a file cut short, files
// swapped or gone, a CRC or any other line of the log edited); AccurateRip responses given or
// fetched from 127.0.0.1 are checked against the files' sums; a disc image's rip is verified part
// by part; and a folder with nothing to verify or a command line that cannot be honoured is a
// usage error.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/local_http_server.h"
#include "tests/support/program_lookup.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/test_disc.h"

namespace {

namespace fs = std::filesystem;
using namespace sondrift_tests;

// The value of `key` in the log entry of track `number` ("" when absent), as written (quoted).
std::string EntryValue(const std::string& log, int number, const std::string& key) {
  const std::size_t at = log.find("\n  - number: " + std::to_string(number) + "\n");
  if (at == std::string::npos) return "";
  const std::size_t end = log.find("\n  - number: ", at + 1);
  const std::size_t line = log.find("\n    " + key + ": ", at);
  if (line == std::string::npos || line > end) return "";
  const std::size_t from = line + 7 + key.size();
  return log.substr(from, log.find('\n', from) - from);
}

// The log with its last line made the SHA-256 of its text again, by sha256sum (an edit a forger
// would make).
std::string Resealed(const std::string& log, const fs::path& scratch) {
  const std::size_t last = log.rfind("\nSHA-256: ");
  const std::string body = log.substr(0, last + 1);
  WriteFileBytes(scratch / "log-body", body);
  const ProgramRun sum = RunProgram(FindOnPath("sha256sum"), {.args = {(scratch / "log-body").string()}});
  EXPECT_EQ(sum.exitStatus, 0) << sum.err;
  return body + "SHA-256: \"" + sum.out.substr(0, 64) + "\"\n";
}

std::string Replaced(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.substr(0, at) + to + text.substr(at + from.size());
}

// The raw audio of a FLAC file, through flac; and a FLAC file of raw audio.
std::string Decoded(const fs::path& flac, const fs::path& scratch) {
  const fs::path raw = scratch / "decoded.raw";
  const ProgramRun run = RunProgram(FindOnPath("flac"), {.args = {"-d", "-s", "-f", "--force-raw-format", "--endian=little",
                                                                  "--sign=signed", "-o", raw.string(), flac.string()}});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  return FileBytes(raw);
}
void Encode(const std::string& audio, const fs::path& flac, const fs::path& scratch) {
  const fs::path raw = scratch / "encode.raw";
  WriteFileBytes(raw, audio);
  const ProgramRun run = RunProgram(FindOnPath("flac"), {.args = {"-s", "-f", "--force-raw-format", "--endian=little",
                                                                  "--sign=signed", "--channels=2", "--bps=16",
                                                                  "--sample-rate=44100", "-o", flac.string(), raw.string()}});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
}

// The FLAC file's CUESHEET block as metaflac exports it, `from` replaced by `to`, imported again
// in place of the block.
void EditCueSheet(const fs::path& flac, const std::string& from, const std::string& to, const fs::path& scratch) {
  const fs::path sheet = scratch / "edited.cue";
  const std::string metaflac = FindOnPath("metaflac");
  const ProgramRun exported = RunProgram(metaflac, {.args = {"--export-cuesheet-to=" + sheet.string(), flac.string()}});
  EXPECT_EQ(exported.exitStatus, 0) << exported.err;
  WriteFileBytes(sheet, Replaced(FileBytes(sheet), from, to));
  for (const std::string& step : {std::string("--remove"), "--import-cuesheet-from=" + sheet.string()}) {
    std::vector<std::string> args{step, flac.string()};
    if (step == "--remove") args.insert(args.begin() + 1, "--block-type=CUESHEET");
    const ProgramRun run = RunProgram(metaflac, {.args = args});
    EXPECT_EQ(run.exitStatus, 0) << step << ": " << run.err;
  }
}

ProgramRun Verify(const fs::path& folder, std::vector<std::string> args = {}, std::map<std::string, std::string> env = {}) {
  args.insert(args.begin(), "--verify");
  args.push_back(folder.string());
  return RunProgram(SondriftDiscPath(), {.args = args, .env = env});
}

// The verdict line, the last of standard output.
std::string VerdictLine(const std::string& out) {
  const std::size_t at = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
  return at == std::string::npos ? out : out.substr(at + 1);
}

// A change made to a copy of a fresh rip, and what --verify must then say.
struct Change {
  const char* what;
  std::function<void()> change;
  const char* names;       // the verdict's list
  std::string found = "";  // in the report
};

// Each change made to `work`, a fresh copy of `pristine` each time: exit status 1, the verdict
// naming exactly `names`, the report holding `found`.
void ExpectEachChangeFails(const fs::path& pristine, const fs::path& work, const std::vector<Change>& changes) {
  for (const Change& c : changes) {
    fs::remove_all(work);
    fs::copy(pristine, work);
    c.change();
    const ProgramRun run = Verify(work);
    EXPECT_EQ(run.exitStatus, 1) << c.what << ":\n" << run.out << run.err;
    EXPECT_EQ(VerdictLine(run.out), std::string("not verified: does not hold: ") + c.names + "\n") << c.what << ":\n" << run.out;
    EXPECT_NE(run.out.find(c.found), std::string::npos) << c.what << ":\n" << run.out;
  }
}

class VerifyE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // Track 1's pregap holds the hidden track; track 3 has an INDEX 00.
    test_disc::WriteImage({{{300, 75}, {200, 0}, {150, 60}}, "0761234567890", {}, 7}, (dir_ / "disc.cue").string());
  }

  // A rip of the disc into `folder` with `args` ("--": the suite's own --format wav32 is not added).
  void Rip(const fs::path& folder, std::vector<std::string> args = {}) {
    fs::create_directories(folder);
    args.push_back("--");
    args.push_back((dir_ / "disc.cue").string());
    const ProgramRun run = RunProgram(SondriftDiscPath(), {.args = args, .workingDirectory = folder.string()});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
  }

  // An AccurateRip response for the disc with one submission: each track's v2 sum as the log
  // gives it at confidence 2, `change` applied to the entries first.
  std::string Response(const std::string& log, const std::function<void(std::vector<std::uint32_t>&)>& change = {}) {
    const std::size_t at = log.find("  AccurateRip file: \"dBAR-");
    unsigned count = 0, id1 = 0, id2 = 0, freedb = 0;
    EXPECT_EQ(std::sscanf(log.c_str() + at, "  AccurateRip file: \"dBAR-%3u-%8x-%8x-%8x.bin", &count, &id1, &id2, &freedb), 4);
    std::vector<std::uint32_t> sums;
    for (unsigned t = 1; t <= count; ++t)
      sums.push_back(static_cast<std::uint32_t>(std::stoul(EntryValue(log, static_cast<int>(t), "AccurateRip v2").substr(1, 8), nullptr, 16)));
    if (change) change(sums);
    std::string bytes;
    const auto word = [&](std::uint32_t w) {
      for (int i = 0; i < 4; ++i) bytes += static_cast<char>(w >> (8 * i));
    };
    bytes += static_cast<char>(count);
    word(id1), word(id2), word(freedb);
    for (const std::uint32_t sum : sums) bytes += '\x02', word(sum), word(0);
    return bytes;
  }

  const ScratchFolder dir_{"sondrift-verify"};
};

// A fresh rip holds in each format, verified in its folder or named from elsewhere; so does a
// rip resumed over it, whose log tells each section once.
TEST_F(VerifyE2E, AFreshRipHoldsInEveryFormat) {
  const struct {
    const char* what;
    std::vector<std::string> format;
    const char* line;  // a line of the report
    const char* also = "";  // and a part of one
  } cases[] = {
      {"flac", {}, "track 01 (TRACK01.flac): holds: FLAC, 300 sectors; CRC-32 "},
      {"wav", {"--format", "wav"}, "track 03 (TRACK03.wav): holds: WAV, 150 sectors; CRC-32 "},
      {"wav32", {"--format", "wav32"},
       "track 02 (TRACK02.wav): holds: 32 kHz WAV, file CRC "},
      {"both", {"--format", "wav32,flac"}, "track 00 (TRACK00.flac): holds: FLAC, 75 sectors; CRC-32 "},
      {"flac and its 32 kHz WAV", {"--format", "flac,wav32"}, "track 02 (TRACK02.flac): holds: FLAC, 260 sectors; CRC-32 ",
       "; TRACK02.wav: 32 kHz WAV, file CRC "},
  };
  for (const auto& c : cases) {
    const fs::path folder = dir_ / c.what;
    Rip(folder, c.format);
    const ProgramRun named = Verify(folder);
    EXPECT_EQ(named.exitStatus, 0) << c.what << ":\n" << named.out << named.err;
    EXPECT_NE(named.out.find(std::string("\n") + c.line), std::string::npos) << c.what << ":\n" << named.out;
    EXPECT_NE(named.out.find(c.also), std::string::npos) << c.what << ":\n" << named.out;
    EXPECT_EQ(VerdictLine(named.out),
              "verified: every claim of tracks.log holds (4 tracks; AccurateRip verdicts not checked again: no response given)\n")
        << c.what;
    EXPECT_TRUE(named.out.starts_with("tracks.log: holds: its SHA-256 line, its disc IDs\n")) << named.out;
    if (std::string(c.what) == "wav32") {
      EXPECT_NE(named.out.find("; a 32 kHz file is checked against its logged file CRC only; complete\n"), std::string::npos)
          << named.out;
    }
    const ProgramRun here = RunProgram(SondriftDiscPath(), {.args = {"--verify"}, .workingDirectory = folder.string()});
    EXPECT_EQ(here.exitStatus, 0) << c.what << ":\n" << here.out << here.err;
    EXPECT_EQ(here.out, named.out) << c.what;
  }
  Rip(dir_ / "flac");  // every track kept
  const std::string log = FileBytes(dir_ / "flac" / "tracks.log");
  EXPECT_EQ(log.find("suspicious positions:"), log.rfind("suspicious positions:")) << log;
  const ProgramRun resumed = Verify(dir_ / "flac");
  EXPECT_EQ(resumed.exitStatus, 0) << resumed.out;
}

// The public images' rips hold: data tracks before and after the audio, a hidden track, pregaps;
// and their images' rips (--image) where track 1 is audio, one of a single track among them.
TEST_F(VerifyE2E, RipsOfThePublicImagesHold) {
  const fs::path testdata = fs::path(SONDRIFT_TESTDATA);
  if (!fs::exists(testdata)) GTEST_SKIP() << "no public images at " << testdata;
  const struct {
    const char* name;
    bool image;  // ripped with --image too
  } discs[] = {{"libcdio/cdda.cue", true}, {"libcdio/p1.cue", false}, {"paranoia/hidden-track.cue", true},
               {"paranoia/cd-extra.cue", true}, {"paranoia/mixed-mode-cd.cue", false}};
  for (const auto& disc : discs) {
    if (!fs::exists(testdata / disc.name)) continue;
    for (const bool image : {false, true}) {
      if (image && !disc.image) continue;
      const std::string what = std::string(disc.name) + (image ? " --image" : "");
      const fs::path folder = dir_ / (fs::path(disc.name).stem().string() + (image ? "-image" : ""));
      fs::create_directories(folder);
      std::vector<std::string> args{"--", (testdata / disc.name).string()};
      if (image) args.insert(args.begin(), "--image");
      const ProgramRun rip = RunProgram(SondriftDiscPath(), {.args = args, .workingDirectory = folder.string()});
      ASSERT_EQ(rip.exitStatus, 0) << what << ": " << rip.err;
      const ProgramRun run = Verify(folder);
      EXPECT_EQ(run.exitStatus, 0) << what << ":\n" << run.out << run.err;
      EXPECT_TRUE(VerdictLine(run.out).starts_with("verified: every claim of tracks.log holds")) << what << ":\n" << run.out;
      if (image) {
        EXPECT_NE(run.out.find("; its CUESHEET block is the log's table of contents ("), std::string::npos) << run.out;
      }
    }
  }
}

// Each change to a fresh rip, made in a copy of it: the exit status 1, and the verdict naming
// every track, file and line that does not hold, with what was found in the track's line.
TEST_F(VerifyE2E, EachChangeFailsNamingWhatDoesNotHold) {
  if (FindOnPath("flac").empty()) GTEST_SKIP() << "flac is not installed";
  const fs::path pristine = dir_ / "pristine";
  Rip(pristine);
  const std::string log = FileBytes(pristine / "tracks.log");
  const fs::path work = dir_ / "work";
  const std::string crc2 = EntryValue(log, 2, "copy CRC").substr(1, 8);
  std::vector<Change> cases = {
      {"one sample changed", [&] {
         std::string audio = Decoded(work / "TRACK02.flac", dir_);
         audio[4 * 1000] ^= 0x01;
         Encode(audio, work / "TRACK02.flac", dir_);
       },
       "track 02 (TRACK02.flac)", "track 02 (TRACK02.flac): does not hold: CRC-32 "},
      {"a byte of a frame changed", [&] {
         std::string bytes = FileBytes(work / "TRACK03.flac");
         bytes[bytes.size() - 100] ^= 0x10;
         WriteFileBytes(work / "TRACK03.flac", bytes);
       },
       "track 03 (TRACK03.flac)", "track 03 (TRACK03.flac): does not hold: "},
      {"a file cut short and encoded again", [&] {
         Encode(Decoded(work / "TRACK01.flac", dir_).substr(0, 2352 * 299), work / "TRACK01.flac", dir_);
       },
       "track 01 (TRACK01.flac)",
       "track 01 (TRACK01.flac): does not hold: 703248 bytes of audio (299 sectors), the log says 300 sectors; CRC-32 "},
      {"a file's bytes cut short", [&] { fs::resize_file(work / "TRACK02.flac", fs::file_size(work / "TRACK02.flac") / 2); },
       "track 02 (TRACK02.flac)", "track 02 (TRACK02.flac): does not hold: "},
      {"two tracks' files swapped", [&] {
         fs::rename(work / "TRACK02.flac", work / "swap");
         fs::rename(work / "TRACK03.flac", work / "TRACK02.flac");
         fs::rename(work / "swap", work / "TRACK03.flac");
       },
       "track 02 (TRACK02.flac), track 03 (TRACK03.flac)", " (the audio of track 02); FLAC MD5 "},
      {"a file removed", [&] { fs::remove(work / "TRACK03.flac"); }, "track 03 (TRACK03.flac)",
       "track 03 (TRACK03.flac): does not hold: TRACK03.flac: missing\n"},
      {"a CRC edited in the log", [&] {
         WriteFileBytes(work / "tracks.log", Replaced(log, "    copy CRC: \"" + crc2, "    copy CRC: \"0badc0de"));
       },
       "tracks.log, track 02 (TRACK02.flac)", "CRC-32 " + crc2 + ", the log says 0badc0de"},
      {"a CRC edited and the log sealed again", [&] {
         WriteFileBytes(work / "tracks.log", Resealed(Replaced(log, "    copy CRC: \"" + crc2, "    copy CRC: \"0badc0de"), dir_));
       },
       "track 02 (TRACK02.flac)", "CRC-32 " + crc2 + ", the log says 0badc0de"},
      {"another line of the log edited", [&] {
         WriteFileBytes(work / "tracks.log", Replaced(log, "\nread offset: 0\n", "\nread offset: 6\n"));
       },
       "tracks.log", "tracks.log: does not hold: its SHA-256 line does not match the text before it: the log was edited\n"},
      {"the table of contents edited and sealed again", [&] {
         WriteFileBytes(work / "tracks.log", Resealed(Replaced(log, "      start: 375\n", "      start: 376\n"), dir_));
       },
       "tracks.log", "tracks.log: does not hold: its disc IDs are not those of its table of contents\n"},
      {"the SHA-256 line removed", [&] {
         WriteFileBytes(work / "tracks.log", log.substr(0, log.rfind("SHA-256: ")));
       },
       "tracks.log", "tracks.log: does not hold: its last line is no SHA-256 line: its text cannot be checked\n"},
  };
  ExpectEachChangeFails(pristine, work, cases);
}

// A 32 kHz WAV kept beside each exact copy (--format flac,wav32) is held against its entry's
// 32 kHz WAV section: each change to it fails the track, naming the WAV (and the copy too when
// that changed as well).
TEST_F(VerifyE2E, AKept32kHzWavBesideACopyIsChecked) {
  const fs::path pristine = dir_ / "pristine";
  Rip(pristine, {"--format", "flac,wav32"});
  const std::string log = FileBytes(pristine / "tracks.log");
  const std::string fileCrc = EntryValue(log, 2, "file CRC").substr(1, 8);
  const fs::path work = dir_ / "work";
  const fs::path wav = work / "TRACK02.wav";
  // The WAV's first `bytes` of data, its header's sizes made to agree.
  const auto cut = [&](std::size_t bytes) {
    std::string file = FileBytes(wav).substr(0, 44 + bytes);
    for (const auto& [at, size] : {std::pair<std::size_t, std::size_t>{4, 36 + bytes}, {40, bytes}})
      for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(size >> (8 * i));
    WriteFileBytes(wav, file);
  };
  std::vector<Change> cases = {
      {"one sample changed", [&] {
         std::string bytes = FileBytes(wav);
         bytes[44 + 4 * 1000] ^= 0x01;
         WriteFileBytes(wav, bytes);
       },
       "track 02 (TRACK02.wav)", "track 02 (TRACK02.wav): does not hold: TRACK02.wav: file CRC "},
      {"cut short, its header made to agree", [&] { cut(4 * 1000); }, "track 02 (TRACK02.wav)",
       "track 02 (TRACK02.wav): does not hold: TRACK02.wav: file CRC "},
      {"its bytes cut short", [&] { fs::resize_file(wav, fs::file_size(wav) / 2); }, "track 02 (TRACK02.wav)",
       "TRACK02.wav: not a 32 kHz WAV file as sondrift writes one"},
      {"removed", [&] { fs::remove(wav); }, "track 02 (TRACK02.wav)", "track 02 (TRACK02.wav): does not hold: TRACK02.wav: missing\n"},
      {"the copy and its WAV both changed", [&] {
         cut(4 * 1000);
         Encode(Decoded(work / "TRACK02.flac", dir_).substr(0, 2352 * 259), work / "TRACK02.flac", dir_);
       },
       "track 02 (TRACK02.flac, TRACK02.wav)", "track 02 (TRACK02.flac, TRACK02.wav): does not hold: 609168 bytes of audio (259 sectors), the log says 260 sectors"},
      {"its file CRC edited and the log sealed again", [&] {
         WriteFileBytes(work / "tracks.log", Resealed(Replaced(log, "    file CRC: \"" + fileCrc, "    file CRC: \"0badc0de"), dir_));
       },
       "track 02 (TRACK02.wav)", "TRACK02.wav: file CRC " + fileCrc + ", the log says 0badc0de"},
      {"its decoded CRC edited and the log sealed again", [&] {
         WriteFileBytes(work / "tracks.log",
                        Resealed(Replaced(log, "      decoded CRC: \"" + fileCrc, "      decoded CRC: \"0badc0de"), dir_));
       },
       "track 02 (TRACK02.wav)", "TRACK02.wav: decoded CRC " + fileCrc + ", the log says 0badc0de"},
      {"its sample rate edited and the log sealed again", [&] {
         const std::string section = "      file: \"TRACK02.wav\"\n      sample rate: 32000";
         WriteFileBytes(work / "tracks.log",
                        Resealed(Replaced(log, section, "      file: \"TRACK02.wav\"\n      sample rate: 44100"), dir_));
       },
       "track 02 (TRACK02.wav)", "TRACK02.wav: sample rate 32000, the log says 44100"},
  };
  const ProgramRun fresh = Verify(pristine);
  EXPECT_EQ(fresh.exitStatus, 0) << fresh.out << fresh.err;
  EXPECT_NE(fresh.out.find("; TRACK02.wav: 32 kHz WAV, file CRC " + fileCrc + "; "), std::string::npos) << fresh.out;
  if (FindOnPath("flac").empty())
    std::erase_if(cases, [](const Change& c) { return std::string(c.what).starts_with("the copy"); });
  ExpectEachChangeFails(pristine, work, cases);
}

// Responses: one holding the files' sums, given and fetched, confirms every track; one whose
// sum for a track differs fails that track; a server without the disc leaves the sums as logged.
TEST_F(VerifyE2E, AnAccurateRipResponseIsCheckedAgainstTheFilesSums) {
  Rip(dir_ / "rip");
  const std::string log = FileBytes(dir_ / "rip" / "tracks.log");
  WriteFileBytes(dir_ / "match.bin", Response(log));
  WriteFileBytes(dir_ / "other.bin", Response(log, [](std::vector<std::uint32_t>& sums) { sums[1] ^= 1; }));
  const std::string name = log.substr(log.find("dBAR-"), 39);
  const std::string id1 = name.substr(9, 8);
  LocalHttpServer server(std::map<std::string, std::string>{{std::string("/") + id1[7] + "/" + id1[6] + "/" + id1[5] + "/" + name, Response(log)}});
  LocalHttpServer empty(std::map<std::string, std::string>{});
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string url;
    int status;
    const char* verdict;
    const char* found;
  } cases[] = {
      {"given", {"--accuraterip", (dir_ / "match.bin").string()}, "", 0,
       "verified: every claim of tracks.log holds (4 tracks; checked against AccurateRip's response)\n",
       "; the response: accurate (v2, confidence 2); complete\ntrack 02"},
      {"fetched", {"--fetch-accuraterip"}, server.BaseUrl(), 0,
       "verified: every claim of tracks.log holds (4 tracks; checked against AccurateRip's response)\n",
       "track 03 (TRACK03.flac): holds: FLAC, 150 sectors; CRC-32 "},
      {"not matching", {"--accuraterip", (dir_ / "other.bin").string()}, "", 1,
       "not verified: does not hold: track 02 (TRACK02.flac)\n",
       "track 02 (TRACK02.flac): does not hold: the response: not accurate, the log says not checked\n"},
      {"not in the database", {"--fetch-accuraterip"}, empty.BaseUrl(), 0,
       "verified: every claim of tracks.log holds (4 tracks; the disc is not in AccurateRip's database)\n",
       "; the response: not in database; complete\n"},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> env;
    if (!c.url.empty()) env["SONDRIFT_ACCURATERIP_URL"] = c.url;
    const ProgramRun run = Verify(dir_ / "rip", c.args, env);
    EXPECT_EQ(run.exitStatus, c.status) << c.what << ":\n" << run.out << run.err;
    EXPECT_EQ(VerdictLine(run.out), c.verdict) << c.what << ":\n" << run.out;
    EXPECT_NE(run.out.find(c.found), std::string::npos) << c.what << ":\n" << run.out;
  }
}

// An image's rip (--image): each track's entry holds against its part of the one file, and a
// change to the file fails the part it falls in and the image; a response is asked about the
// parts' sums. The image's CUESHEET block holds against the log's table of contents, and an
// edit of it (a track's start, an INDEX 00, an ISRC, the catalog) or its removal fails the image.
TEST_F(VerifyE2E, AnImagesRipIsVerifiedPartByPart) {
  if (FindOnPath("flac").empty() || FindOnPath("metaflac").empty()) GTEST_SKIP() << "flac is not installed";
  WriteFileBytes(dir_ / "disc.cue", Replaced(FileBytes(dir_ / "disc.cue"), "  TRACK 02 AUDIO\n", "  TRACK 02 AUDIO\n    ISRC USABC1234567\n"));
  const fs::path pristine = dir_ / "pristine";
  Rip(pristine, {"--image"});
  const ProgramRun fresh = Verify(pristine);
  EXPECT_EQ(fresh.exitStatus, 0) << fresh.out << fresh.err;
  for (const char* line : {"\ntrack 00 (disc.flac): holds: FLAC, 75 sectors; CRC-32 ", "\ntrack 02 (disc.flac): holds: FLAC, 260 sectors; CRC-32 ",
                           "\nimage (disc.flac): holds: FLAC, 785 sectors; CRC-32 ",
                           "; complete; its CUESHEET block is the log's table of contents (3 tracks, INDEX 00 and 01, the lead-out, "
                           "the catalog and ISRCs)\n"})
    EXPECT_NE(fresh.out.find(line), std::string::npos) << line << " in\n" << fresh.out;
  const std::string log = FileBytes(pristine / "tracks.log");
  // The parts' sums are those of the tracks: the same as a rip of a file per track gives.
  Rip(dir_ / "tracks");
  const std::string trackLog = FileBytes(dir_ / "tracks" / "tracks.log");
  for (int number = 0; number <= 3; ++number)
    for (const char* key : {"copy CRC", "AccurateRip v1", "AccurateRip v2"})
      EXPECT_EQ(EntryValue(log, number, key), EntryValue(trackLog, number, key)) << number << " " << key;
  WriteFileBytes(dir_ / "match.bin", Response(log));
  const ProgramRun accurate = Verify(pristine, {"--accuraterip", (dir_ / "match.bin").string()});
  EXPECT_EQ(accurate.exitStatus, 0) << accurate.out << accurate.err;
  EXPECT_NE(accurate.out.find("; the response: accurate (v2, confidence 2); complete\ntrack 02 (disc.flac)"), std::string::npos)
      << accurate.out;

  const fs::path work = dir_ / "work";
  const std::string crc3 = EntryValue(log, 3, "copy CRC").substr(1, 8);
  std::vector<Change> cases = {
      // Byte 2352 x 400 lies in track 2's part (sectors 375 to 634 of the image).
      {"one sample changed", [&] {
         std::string audio = Decoded(work / "disc.flac", dir_);
         audio[2352 * 400] ^= 0x01;
         Encode(audio, work / "disc.flac", dir_);
       },
       "track 02 (disc.flac), image (disc.flac)"},
      {"the image cut short", [&] {
         Encode(Decoded(work / "disc.flac", dir_).substr(0, 2352 * 700), work / "disc.flac", dir_);
       },
       "track 03 (disc.flac), image (disc.flac)"},
      {"the image removed", [&] { fs::remove(work / "disc.flac"); },
       "track 00 (disc.flac), track 01 (disc.flac), track 02 (disc.flac), track 03 (disc.flac), image (disc.flac)"},
      {"a part's CRC edited and the log sealed again", [&] {
         WriteFileBytes(work / "tracks.log", Resealed(Replaced(log, "    copy CRC: \"" + crc3, "    copy CRC: \"0badc0de"), dir_));
       },
       "track 03 (disc.flac)"},
      // The block as written: track 1 from 00:00:00 (INDEX 01 00:01:00), track 2 at 00:05:00,
      // track 3 from its INDEX 00 at 00:07:50 (sector 575), INDEX 01 at 00:08:35.
      {"a track's start edited in the CUESHEET block",
       [&] { EditCueSheet(work / "disc.flac", "INDEX 01 00:05:00", "INDEX 01 00:05:01", dir_); }, "image (disc.flac)",
       "image (disc.flac): does not hold: its CUESHEET block's track 02 (INDEX 01 at sector 376, ISRC USABC1234567), the log "
       "says track 02 (INDEX 01 at sector 375, ISRC USABC1234567)\n"},
      {"an INDEX 00 taken out of the CUESHEET block",
       [&] { EditCueSheet(work / "disc.flac", "    INDEX 00 00:07:50\n", "", dir_); }, "image (disc.flac)",
       "its CUESHEET block's track 03 (INDEX 01 at sector 635), the log says track 03 (INDEX 00 at sector 575, INDEX 01 at "
       "sector 635)\n"},
      {"an ISRC edited in the CUESHEET block", [&] { EditCueSheet(work / "disc.flac", "USABC1234567", "USABC7654321", dir_); },
       "image (disc.flac)", "its CUESHEET block's track 02 (INDEX 01 at sector 375, ISRC USABC7654321), the log says "},
      {"the catalog edited in the CUESHEET block",
       [&] { EditCueSheet(work / "disc.flac", "CATALOG 0761234567890", "CATALOG 0761234567891", dir_); }, "image (disc.flac)",
       "image (disc.flac): does not hold: its CUESHEET block's catalog \"0761234567891\", the log says \"0761234567890\"\n"},
      {"the CUESHEET block removed", [&] {
         const ProgramRun run = RunProgram(FindOnPath("metaflac"), {.args = {"--remove", "--block-type=CUESHEET", (work / "disc.flac").string()}});
         EXPECT_EQ(run.exitStatus, 0) << run.err;
       },
       "image (disc.flac)",
       "image (disc.flac): does not hold: it has no CUESHEET block: the log's table of contents is not in the image\n"},
  };
  ExpectEachChangeFails(pristine, work, cases);
}

// Nothing to verify, or a command line that cannot be honoured: exit status 2, one line saying why.
TEST_F(VerifyE2E, WhatCannotBeVerifiedIsAUsageError) {
  Rip(dir_ / "rip");
  fs::create_directories(dir_ / "empty");
  fs::create_directories(dir_ / "foreign");
  WriteFileBytes(dir_ / "foreign" / "tracks.log", "tool: another ripper\n");
  WriteFileBytes(dir_ / "another-disc.bin", std::string("\x01\x01\0\0\0\x02\0\0\0\x03\0\0\0\x01\x01\0\0\0\0\0\0\0\0", 22));
  const std::string folder = (dir_ / "rip").string();
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--verify", (dir_ / "empty").string()},
       "sondrift-disc: " + (dir_ / "empty" / "tracks.log").string() + ": no rip log here: nothing to verify\n"},
      {{"--verify", (dir_ / "absent").string()},
       "sondrift-disc: " + (dir_ / "absent" / "tracks.log").string() + ": no rip log here: nothing to verify\n"},
      {{"--verify", (dir_ / "foreign").string()},
       "sondrift-disc: " + (dir_ / "foreign" / "tracks.log").string() + ": not a sondrift-disc rip log\n"},
      {{"--verify", "--accuraterip", (dir_ / "another-disc.bin").string(), folder},
       "sondrift-disc: " + (dir_ / "another-disc.bin").string() + ": "},
      {{"--verify", "--test", folder},
       "sondrift-disc: --verify takes a folder and an AccurateRip response only: --test (sondrift-disc --help lists the usage)\n"},
      {{"--verify", "--format", "wav", folder},
       "sondrift-disc: --verify takes a folder and an AccurateRip response only: --format (sondrift-disc --help lists the usage)\n"},
      {{"--verify", folder, "2"}, "sondrift-disc: --verify takes one folder: 2 (sondrift-disc --help lists the usage)\n"},
      {{"--verify", "--image", folder},
       "sondrift-disc: --verify takes a folder and an AccurateRip response only: --image (sondrift-disc --help lists the usage)\n"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunProgram(SondriftDiscPath(), {.args = c.args});
    EXPECT_EQ(run.exitStatus, 2) << c.args.back() << ":\n" << run.out << run.err;
    EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
