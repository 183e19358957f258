// Whole runs of the built program on a generated disc image, answers on standard input: what it
// prints, byte for byte, and the WAV file it leaves, read back independently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/image_suite.h"
#include "tests/support/read_checksums_reference.h"
#include "tests/support/reference_audio.h"
#include "tests/support/run_program.h"
#include "tests/support/text_lines.h"
#include "tests/support/wav_file.h"
#include "tests/test_disc.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

const test_disc::DiscPlan& Plan() {
  // Tracks start at 0, 3000 and 5000; the lead-out at 6500.
  static const test_disc::DiscPlan plan{{{3000, 0}, {2000, 0}, {1500, 0}}, "0761234567890", {}, 3};
  return plan;
}

// Conventional memory for a read buffer of n sectors and the requests.
std::string MemoryFor(int n) { return std::to_string(n * 2352 + 1024); }

// What an exact drive's run writes on the test disc for `sectors` sectors from lStart with a
// buffer of n (see ExactDriveRangeAudio).
std::vector<std::uint8_t> ExpectedData(std::int32_t lStart, std::uint32_t sectors, int n = 222) {
  return ExactDriveRangeAudio([](std::int32_t first, std::uint32_t count,
                                 std::span<std::uint8_t> out) { test_disc::FillSectors(Plan(), first, count, out); },
                              lStart, sectors, n);
}


// Runs on the image unless a test names a drive.
class ExtractionE2E : public ImageSuite<Plan> {};

// The dialogue's part of standard output after the sector-size line.
std::string Dialogue(const std::string& out) { return out.substr(out.find("Name of file")); }

std::string Results(int n, int offMin = 0, int offMax = 0, int repMin = 0, int repMax = 0) {
  return "reading... \nMemory allocated for " + std::to_string(n) + " sectors.\n" +
         "       nOffMin : " + std::to_string(offMin) + "\n       nOffMax : " + std::to_string(offMax) +
         "\n       nRepMin : " + std::to_string(repMin) + "\n       nRepMax : " + std::to_string(repMax) +
         "\n";
}

const char kPrompts[] = "Name of file to create (no ext) :      Start sector : ";
const char kCountPrompt[] = "Number of sectors : ";

TEST_F(ExtractionE2E, ATrackFromStartToFinish) {
  // Both answers on the name prompt's line.
  const ProgramRun run = Sondrift("song t2\n");
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out,
            "Found CD-ROM drive D: \n"
            "UPC code : 0761234567890\n"
            "SONDRIFT ver 1.3 Beta\n"
            "\n"
            "CD-ROM utilities\n"
            "Made by the SONDRIFT and KELP developers\n"
            "\n"
            "Directory of CD Digital Audio in High Sierra format.\n"
            "Track 01 : 00:02.00       0 Len =   3000 \n"
            "Track 02 : 00:42.00    3000 Len =   2000 \n"
            "Track 03 : 01:08.50    5000 Len =   1500 \n"
            "Total time : 01:28.50\n"
            "CD-ROM driver status : 000010100\n"
            "sector size (bytes) : 2352\n" +
                std::string(kPrompts) + Results(222));
  // 2000 sectors: 9 chunks of 221, then one of 11.
  const WavFile wav = Wav("song.wav");
  ASSERT_TRUE(wav.bValid) << wav.problem;
  EXPECT_EQ(wav.wChannels, 2);
  EXPECT_EQ(wav.dwSampleRate, 32000u);
  EXPECT_EQ(wav.dwByteRate, 128000u);
  EXPECT_EQ(wav.wBlockAlign, 4);
  EXPECT_EQ(wav.wBitsPerSample, 16);
  EXPECT_EQ(wav.data, ExpectedData(3000, 2000));
  // The summary's checksum is zlib's CRC-32 of the data chunk; those of the audio as read are the
  // disc's own bytes of track 2 of 3.
  EXPECT_EQ(run.err, "sondrift: song.wav: 2000 sectors (00:26.50) of audio, CRC-32 " + Crc32Text(wav.data) +
                         TrackChecksumsText(test_disc::SectorBytes(Plan(), 3000, 2000), 2, 3) + "; complete\n");
}

TEST_F(ExtractionE2E, AnswersAsTheDialogueReadsThem) {
  // Four sectors of buffer, so that short counts still make several chunks of 3 sectors.
  struct Case {
    const char* answers;
    bool asksCount;
    std::int32_t start;
    std::uint32_t sectors;
  } cases[] = {
      {"a t", false, 0, 3000},        // track 0 moves up to track 1
      {"a t99", false, 5000, 1500},   // the last track
      {"a t260", false, 5000, 1500},  // 260 is 4 modulo 256, moved down to track 3
      {"a T3 30", true, 0, 30},       // a capital T is no track choice
      {"a 150abc 30", true, 150, 30},
      {"a -5 30", true, 0, 30},
      {"a 10 0x20", true, 10, 32},
      {"a 10 010", true, 10, 8},
      {"a 10 abc", true, 10, 0},
      {"a 10 0", true, 10, 0},
      {"a 10 3", true, 10, 3},  // n - 1
      {"a 10 4", true, 10, 4},  // n
      {"abcdefghijkl 10 4", true, 10, 4},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Sondrift(c.answers, {{"SONDRIFT_DOS_MEMORY", MemoryFor(4)}});
    EXPECT_EQ(run.exitStatus, c.sectors > 0 ? 0 : 1) << c.answers << ": " << run.err;
    EXPECT_EQ(Dialogue(run.out), std::string(kPrompts) + (c.asksCount ? kCountPrompt : "") + Results(4))
        << c.answers;
    const std::string name = c.answers[1] == ' ' ? "a.wav" : "abcdefgh.wav";
    const WavFile wav = Wav(name);
    ASSERT_TRUE(wav.bValid) << c.answers << ": " << wav.problem;
    EXPECT_EQ(wav.data, ExpectedData(c.start, c.sectors, 4)) << c.answers;
    fs::remove(work_ / name);
  }
}

TEST_F(ExtractionE2E, CountsBeyondTheDiscEndAtTheLeadOut) {
  struct Case { const char* answers; std::int32_t start; std::uint32_t sectors; } cases[] = {
      {"x 6000 4000000000", 6000, 500},
      {"x 100 -1", 100, 6400},  // 4294967295 sectors, past 2^32 from the start
      {"x 6499 0xFFFFFFFF", 6499, 1},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Sondrift(c.answers);
    EXPECT_EQ(run.exitStatus, 0) << c.answers << ": " << run.err;
    EXPECT_EQ(FirstLine(run.err), run.err) << c.answers;  // the summary alone: no device error
    EXPECT_TRUE(run.err.ends_with("; complete\n")) << run.err;
    EXPECT_EQ(Dialogue(run.out), std::string(kPrompts) + kCountPrompt + Results(222));
    EXPECT_EQ(Wav("x.wav").data, ExpectedData(c.start, c.sectors)) << c.answers;
  }
  // A start at or past the lead-out is off the disc.
  const ProgramRun run = Sondrift("y 6500 10");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(FirstLine(run.err), "Device error: Sector not found.\n");
  EXPECT_TRUE(run.err.ends_with("stopped at sector 6500: Sector not found.\n")) << run.err;
}

TEST_F(ExtractionE2E, ASlippingDriveOnTheLastTrackNeverReadsPastTheLeadOut) {
  // The last chunk ends at the lead-out; re-reads displaced towards it are not sent, and the
  // search goes on with the displacements that stay on the disc.
  const ProgramRun run = Sondrift("last t5", {{"SONDRIFT_DRIVE", "demo"}, {"SONDRIFT_DRIVE_MODEL", "slip=40,seed=8"}});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(FirstLine(run.err), run.err);
  EXPECT_TRUE(run.err.ends_with("; complete\n")) << run.err;
  EXPECT_TRUE(Wav("last.wav").bValid);
}

TEST_F(ExtractionE2E, EndOfInputAtAPromptExtractsNothing) {
  struct Case { const char* answers; const char* what; } cases[] = {
      {"", "the file name"}, {"song", "the start sector"}, {"song 100\n", "the number of sectors"}};
  for (const Case& c : cases) {
    const ProgramRun run = Sondrift(c.answers);
    EXPECT_EQ(run.exitStatus, 1) << c.answers;
    EXPECT_EQ(run.err, std::string("sondrift: input ended before ") + c.what + " was given; nothing extracted\n");
    EXPECT_EQ(run.out.find("reading"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(work_)) << c.answers;
  }
}

// The read checksums are of the audio as read, however it was cut into chunks: buffers of every
// size about a chunk's turning points (26 and 27 sectors among them) give the default buffer's
// read CRC and AccurateRip sums.
TEST_F(ExtractionE2E, TheReadChecksumsAreAlikeForEveryBufferSize) {
  const auto checksums = [](const std::string& err) {
    const std::size_t from = err.find("read CRC-32 ");
    return from == std::string::npos ? std::string("none: " + err) : err.substr(from, err.find(';', from) - from);
  };
  const ProgramRun whole = Sondrift("song t2");
  ASSERT_EQ(whole.exitStatus, 0) << whole.err;
  const std::string expected = checksums(whole.err);
  ASSERT_NE(expected.find("AccurateRip v1 "), std::string::npos) << whole.err;
  for (int n : {4, 7, 25, 26, 27, 28, 29, 64, 221}) {
    const ProgramRun run = Sondrift("song t2", {{"SONDRIFT_DOS_MEMORY", MemoryFor(n)}});
    EXPECT_EQ(run.exitStatus, 0) << n << ": " << run.err;
    EXPECT_NE(run.out.find("Memory allocated for " + std::to_string(n) + " sectors."), std::string::npos) << n;
    EXPECT_EQ(checksums(run.err), expected) << n;
  }
}

TEST_F(ExtractionE2E, TooLittleConventionalMemory) {
  for (int n : {0, 3}) {
    const ProgramRun run = Sondrift("song 0 1000", {{"SONDRIFT_DOS_MEMORY", MemoryFor(n)}});
    EXPECT_EQ(run.exitStatus, 1) << n;
    EXPECT_EQ(run.err, "Memory Fault: Not enough real memory. Close some applications and try again.\n"
                       "sondrift: song.wav: nothing extracted; not enough memory\n");
    EXPECT_EQ(Dialogue(run.out), std::string(kPrompts) + kCountPrompt + Results(0));
    EXPECT_FALSE(fs::exists(work_ / "song.wav"));
  }
}

TEST_F(ExtractionE2E, DeviceErrorsAndLostSynchronisation) {
  // At the very first read: a header-only file.
  ProgramRun run = Sondrift("a 0 2000", {{"SONDRIFT_DRIVE_MODEL", "error=0-5"}});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "Device error: Read fault.\n"
                     "sondrift: a.wav: 0 sectors (00:00.00) of audio, CRC-32 00000000; "
                     "stopped at sector 0: Read fault. (sector 0)\n");
  EXPECT_EQ(Wav("a.wav").data, ExpectedData(0, 0));

  // In mid-run, at sectors of the fourth chunk: the three chunks before stay; the summary names
  // the chunk and the sector the drive model failed.
  run = Sondrift("b 0 2000", {{"SONDRIFT_DRIVE_MODEL", "error=700:6"}});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(FirstLine(run.err), "Device error: Seek error.\n");
  EXPECT_TRUE(run.err.ends_with("stopped at sector 663: Seek error. (sector 700)\n")) << run.err;
  EXPECT_EQ(Wav("b.wav").data, ExpectedData(0, 663));

  // No CD-ROM extensions: nothing answers the reads, which is no extraction of silence.
  run = Sondrift("n 0 2000", {{"SONDRIFT_DRIVE", "none"}});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(FirstLine(run.err), "Device error: Drive not ready.\n");
  EXPECT_EQ(Wav("n.wav").data, ExpectedData(0, 0));

  // A drive whose reads wander by far more than a sector: synchronisation is lost.
  run = Sondrift("c 0 3000", {{"SONDRIFT_DRIVE_MODEL", "jitter=40000,seed=5"}});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(FirstLine(run.err), "Syncronization Fault: Data synchronization lost . Try again.\n");
  EXPECT_NE(run.out.find("Memory allocated for 0 sectors.\n"), std::string::npos);
  const WavFile wav = Wav("c.wav");
  EXPECT_TRUE(wav.bValid) << wav.problem;
}

TEST_F(ExtractionE2E, CtrlCInMidRunLeavesTheChunksWritten) {
  // A 4x drive: a chunk of 222 sectors takes about 0.7 seconds, so Ctrl-C lands in the first
  // or second.
  ProgramOptions options = OnImage("song 0 6000", {{"SONDRIFT_DRIVE_MODEL", "speed=4"}});
  options.interruptWhenOutputHas = "reading...";
  options.interruptDelayMs = 250;  // the dialog is up by then
  const ProgramRun run = RunProgram(SondriftPath(), options);
  EXPECT_EQ(run.exitStatus, 3) << run.err;
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(Dialogue(run.out), std::string(kPrompts) + kCountPrompt + Results(222));
  const WavFile wav = Wav("song.wav");
  ASSERT_TRUE(wav.bValid) << wav.problem;
  // Cancel is served after the chunk it came in, and the chunk after that is still written.
  const std::size_t chunkBytes = ExpectedData(0, 221).size();
  ASSERT_EQ(wav.data.size() % chunkBytes, 0u);
  const std::size_t chunks = wav.data.size() / chunkBytes;
  EXPECT_GE(chunks, 2u);
  EXPECT_LT(chunks, 27u);  // 27 chunks and a short one make the whole range
  EXPECT_EQ(wav.data, ExpectedData(0, static_cast<std::uint32_t>(chunks * 221)));
  EXPECT_TRUE(run.err.ends_with("; cancelled at sector " + std::to_string(chunks * 221) + "\n")) << run.err;
}

TEST_F(ExtractionE2E, FilesThatCannotBeWritten) {
  // A folder that does not exist: nothing is read.
  ProgramRun run = Sondrift("no/x 0 1000");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "File error: Cannot create no/x.wav. No such file or directory\n"
                     "sondrift: no/x.wav: nothing extracted; cannot create the file: No such file or directory\n");
  EXPECT_NE(run.out.find("Memory allocated for 222 sectors."), std::string::npos);

  // A disk that fills during the run: the file keeps what it took, under an honest header.
  ProgramOptions options;
  options.env = {{"SONDRIFT_DRIVE", Image()}};
  options.input = "full 0 1000";
  options.workingDirectory = work_.string();
  options.fileSizeLimit = 500000;
  run = RunProgram(SondriftPath(), options);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(FirstLine(run.err), "File error: Cannot write full.wav. File too large\n");
  // The run stopped where the file ends: in the second chunk, after the sectors the file holds.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(run.err, m, std::regex(R"(full\.wav: (\d+) sectors .*; stopped at sector (\d+): )"
                                                       R"(the file took no more: File too large\n$)")))
      << run.err;
  EXPECT_EQ(m[2], m[1]) << run.err;
  EXPECT_GT(std::stoi(m[2]), 221) << run.err;
  const WavFile wav = Wav("full.wav");
  ASSERT_TRUE(wav.bValid) << wav.problem;
  const std::vector<std::uint8_t> expected = ExpectedData(0, 442);
  EXPECT_GT(wav.data.size(), ExpectedData(0, 221).size());  // part of the second chunk
  EXPECT_LE(wav.data.size() + 44, 500000u);
  EXPECT_TRUE(std::equal(wav.data.begin(), wav.data.end(), expected.begin()));
}

}  // namespace
}  // namespace sondrift_tests
