// The WAV writer: the header to the byte, sizes that count only what reached the file, and files
// that independent readers (sox, Python's wave module) accept.
#include "library/extraction/wav_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/win16/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_lookup.h"
#include "tests/support/scratch_folder.h"

namespace {

using Bytes = std::vector<BYTE>;

using sondrift_tests::FileByteVector;

DWORD Dword(const Bytes& b, std::size_t at) {
  // The first three bytes are promoted to int and still fit after their shifts; the top byte is
  // cast first, since a value of 128 or more shifted by 24 would reach int's sign bit. Bytes E8 03
  // 00 00 give 0xE8 + 0x300 = 1000.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<DWORD>(b[at + 3]) << 24;
}

Bytes RandomBytes(std::size_t n, unsigned seed) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(seed);
  Bytes b(n);
  for (BYTE& x : b) x = static_cast<BYTE>(rng());
  return b;
}

// Writes a whole file through the writer: header, the chunks, finish.
void WriteWav(const std::string& path, const std::vector<Bytes>& chunks) {
  // The ASSERT macros return from the function they stand in, which is why this helper returns
  // void. _lcreat empties an existing file, so a test may write the same path again.
  const HFILE hFile = _lcreat(path.c_str(), ATTR_NORMAL);
  ASSERT_NE(hFile, HFILE_ERROR);
  ASSERT_EQ(WriteWavHeader(hFile), TRUE);
  for (const Bytes& chunk : chunks)
    ASSERT_EQ(AppendWavData(hFile, chunk.data(), static_cast<DWORD>(chunk.size())), TRUE);
  ASSERT_EQ(FinishWavFile(hFile), TRUE);
}

// The expected header of a file without data, against which whole files are compared. Its RIFF
// size is 36 because that size leaves out the first 8 of the 44 bytes. Bytes 8 to 39, between the
// two sizes, also serve as the fixed part of files that do hold data.
const Bytes kEmptyWav = {
    'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',  //
    16, 0, 0, 0, 1, 0, 2, 0, 0x00, 0x7D, 0, 0, 0x00, 0xF4, 0x01, 0,             //
    4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};

TEST(WavWriter, AFileWithoutDataIsTheBareHeader) {
  const sondrift_tests::ScratchFolder scratch("sondrift-wav-writer");
  const std::string path = (scratch / "empty.wav").string();
  WriteWav(path, {});
  EXPECT_EQ(FileByteVector(path), kEmptyWav);
  EXPECT_EQ(dwDataBytes, 0u);
}

TEST(WavWriter, SizesCountTheDataAndTheFormatNeverChanges) {
  const sondrift_tests::ScratchFolder scratch("sondrift-wav-writer");
  const std::string path = (scratch / "sizes.wav").string();
  // Each size is a multiple of 4, so no byte is dropped as part of a frame. With two equal chunks,
  // 1704 gives a data size of 3408, a RIFF size of 3444 and a file of 3452 bytes.
  for (std::size_t nBytes : {4u, 1704u, 377156u}) {
    const Bytes data = RandomBytes(nBytes, static_cast<unsigned>(nBytes));
    WriteWav(path, {data, data});
    const Bytes file = FileByteVector(path);
    ASSERT_EQ(file.size(), 44 + 2 * nBytes);
    EXPECT_EQ(Dword(file, 4), 36 + 2 * nBytes);
    EXPECT_EQ(Dword(file, 40), 2 * nBytes);
    EXPECT_TRUE(std::equal(file.begin() + 8, file.begin() + 40, kEmptyWav.begin() + 8));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + 44));
    // The second copy starts right after the first, so a chunk written at the wrong offset shows
    // here even when the sizes are right.
    EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + 44 + nBytes));
  }
}

TEST(WavWriter, TheProvisionalHeaderClaimsNoDataEvenAfterAnEarlierRun) {
  const sondrift_tests::ScratchFolder scratch("sondrift-wav-writer");
  const std::string path = (scratch / "provisional.wav").string();
  // Leaves 4000 in dwDataBytes and in the sizes of WavHeader. Both are globals that outlive the
  // file, so the next WriteWavHeader has to reset them.
  WriteWav(path, {RandomBytes(4000, 1)});
  const HFILE hFile = _lcreat(path.c_str(), ATTR_NORMAL);
  ASSERT_NE(hFile, HFILE_ERROR);
  ASSERT_EQ(WriteWavHeader(hFile), TRUE);
  EXPECT_EQ(dwDataBytes, 0u);
  // Read while hFile is still open and before FinishWavFile, so this is what a run that stops here
  // would leave on the disk.
  EXPECT_EQ(FileByteVector(path), kEmptyWav) << "a run that never finishes leaves a valid empty file";
  ASSERT_EQ(FinishWavFile(hFile), TRUE);
}

TEST(WavWriter, AFullDiskIsReportedAndNeverCounted) {
  // On Linux this device opens normally and fails each write with ENOSPC, so the header is the
  // first thing to fail.
  const HFILE hFile = _lcreat("/dev/full", ATTR_NORMAL);
  if (hFile == HFILE_ERROR) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(WriteWavHeader(hFile), FALSE);
  // Checked before the next file call, which could replace the kept error.
  EXPECT_EQ(win16::LastFileError(), ENOSPC);
  const Bytes data = RandomBytes(1704, 2);
  EXPECT_EQ(AppendWavData(hFile, data.data(), 1704), FALSE);
  EXPECT_EQ(dwDataBytes, 0u);
  EXPECT_EQ(FinishWavFile(hFile), FALSE);
  // FinishWavFile sets the sizes before it tries to write, so the record in memory shows 0 and 36
  // although nothing reached the device.
  EXPECT_EQ(WavHeader.dwDataSize, 0u);
  EXPECT_EQ(WavHeader.dwRiffSize, 36u);
}

TEST(WavWriter, AFileThatCouldNotBeCreatedFailsEveryStep) {
  const HFILE hFile = _lcreat("/nonexistent-folder/x.wav", ATTR_NORMAL);
  ASSERT_EQ(hFile, HFILE_ERROR);
  EXPECT_EQ(WriteWavHeader(hFile), FALSE);
  const Bytes data(8);
  // Refused because the failed header left bAppending FALSE; the bad handle is not used for a
  // write.
  EXPECT_EQ(AppendWavData(hFile, data.data(), 8), FALSE);
  EXPECT_EQ(FinishWavFile(hFile), FALSE);
  EXPECT_EQ(dwDataBytes, 0u);
}

// The disk fills in the middle of a frame: the header counts the whole frames before it, and
// nothing after the failure is appended.
TEST(WavWriter, ADiskThatFillsMidFrameKeepsAPrefixUnderAMatchingHeader) {
  const sondrift_tests::ScratchFolder scratch("sondrift-wav-writer");
  const std::string path = (scratch / "fills.wav").string();
  const HFILE hFile = _lcreat(path.c_str(), ATTR_NORMAL);
  ASSERT_NE(hFile, HFILE_ERROR);
  // The budget covers the header, 250 whole frames and 2 bytes of the next. It is set before
  // WriteWavHeader so that the header's 44 bytes count against it.
  win16::LimitFileWrites(44 + 1000 + 2);
  ASSERT_EQ(WriteWavHeader(hFile), TRUE);
  const Bytes data = RandomBytes(4000, 3);
  EXPECT_EQ(AppendWavData(hFile, data.data(), 4000), FALSE);
  // 1002 bytes of data arrived, and masking off the low two bits counts 1000 of them.
  EXPECT_EQ(dwDataBytes, 1000u);
  win16::LimitFileWrites(-1);  // rewriting the header needs no new space
  // There is room again, so only the writer's own bAppending flag can refuse this. Appending now
  // would put data after the torn frame and shift each later sample by 2 bytes.
  EXPECT_EQ(AppendWavData(hFile, data.data(), 4000), FALSE) << "no appending after a failure";
  EXPECT_EQ(dwDataBytes, 1000u);
  EXPECT_EQ(FinishWavFile(hFile), TRUE);
  const Bytes file = FileByteVector(path);
  // The 2 torn bytes stay in the file, as FinishWavFile does not shorten it. The sizes of 1000 and
  // 1036 end before them, so a reader that follows the header does not take them for audio.
  ASSERT_EQ(file.size(), 44u + 1002u);
  EXPECT_EQ(Dword(file, 4), 1036u);
  EXPECT_EQ(Dword(file, 40), 1000u);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 1000, file.begin() + 44));
}

TEST(WavWriter, AHeaderThatDidNotReachTheFileStopsAppending) {
  const sondrift_tests::ScratchFolder scratch("sondrift-wav-writer");
  const std::string path = (scratch / "torn_header.wav").string();
  const HFILE hFile = _lcreat(path.c_str(), ATTR_NORMAL);
  ASSERT_NE(hFile, HFILE_ERROR);
  win16::LimitFileWrites(8);  // only the first of the header's two writes arrives
  EXPECT_EQ(WriteWavHeader(hFile), FALSE);
  win16::LimitFileWrites(-1);
  const Bytes data = RandomBytes(16, 4);
  EXPECT_EQ(AppendWavData(hFile, data.data(), 16), FALSE);
  // Finishing does not depend on the first header: it seeks to 0 and writes all 44 bytes again,
  // which turns the 8-byte file into a valid empty one.
  EXPECT_EQ(FinishWavFile(hFile), TRUE);
  EXPECT_EQ(FileByteVector(path), kEmptyWav);
}

TEST(WavWriter, DataBeyondWhatAHeaderCanStateIsRefused) {
  // Takes writes and keeps nothing, so the size limit can be reached without a 4 GB file.
  const HFILE hFile = _lcreat("/dev/null", ATTR_NORMAL);
  ASSERT_NE(hFile, HFILE_ERROR);
  ASSERT_EQ(WriteWavHeader(hFile), TRUE);
  // Sets the shared counter as if nearly all the data had been written. kMaxWavDataBytes is
  // 4294967256, so 8 bytes are left: the next append fits exactly and the one after it, of 4
  // bytes, does not.
  dwDataBytes = kMaxWavDataBytes - 8;
  const Bytes data(12);
  EXPECT_EQ(AppendWavData(hFile, data.data(), 8), TRUE);
  EXPECT_EQ(dwDataBytes, kMaxWavDataBytes);
  EXPECT_EQ(AppendWavData(hFile, data.data(), 4), FALSE);
  EXPECT_EQ(dwDataBytes, kMaxWavDataBytes);
  EXPECT_EQ(FinishWavFile(hFile), TRUE);
  // 4294967256 + 36 = 4294967292, the largest multiple of 4 in 32 bits, so the RIFF size does not
  // wrap around.
  EXPECT_EQ(WavHeader.dwRiffSize, 0xFFFFFFFFu - 3);
}

TEST(WavWriter, TrailingBytesOfATornFrameAreNotWritten) {
  const sondrift_tests::ScratchFolder scratch("sondrift-wav-writer");
  const std::string path = (scratch / "torn_frame.wav").string();
  const HFILE hFile = _lcreat(path.c_str(), ATTR_NORMAL);
  ASSERT_NE(hFile, HFILE_ERROR);
  ASSERT_EQ(WriteWavHeader(hFile), TRUE);
  const Bytes data = RandomBytes(11, 5);
  // 11 bytes are two frames and 3 bytes over. Dropping those 3 is not a failure, so the result is
  // TRUE and 8 bytes are counted.
  EXPECT_EQ(AppendWavData(hFile, data.data(), 11), TRUE);
  EXPECT_EQ(dwDataBytes, 8u);
  ASSERT_EQ(FinishWavFile(hFile), TRUE);
  EXPECT_EQ(FileByteVector(path).size(), 52u);
}

// Runs a shell command; its standard output, or nullopt when it fails.
std::optional<std::string> RunCommand(const std::string& command) {
  const sondrift_tests::ScratchFolder scratch("sondrift-wav-command");
  const std::string out = (scratch / "command.out").string();
  // The parentheses put the whole chain of commands under one redirection. Standard error goes
  // into the same file, so a warning would also change the text the tests compare.
  const int status = std::system(("(" + command + ") > '" + out + "' 2>&1").c_str());
  const Bytes text = FileByteVector(out);
  if (status != 0) return std::nullopt;
  return std::string(text.begin(), text.end());
}

bool Have(const std::string& tool) { return !sondrift_tests::FindOnPath(tool).empty(); }

struct Readback {
  const char* name;
  std::vector<Bytes> chunks;
};

std::vector<Readback> ReadbackCases() {
  std::vector<Bytes> many;
  // Each chunk is one frame shorter than the one before, from 377156 down to 377112 bytes, and has
  // its own seed, so a lost or swapped chunk changes the frame count or the bytes.
  for (unsigned k = 0; k < 12; ++k) many.push_back(RandomBytes(377156 - 4 * k, 10 + k));
  return {{"empty", {}}, {"one_chunk", {RandomBytes(377156, 9)}}, {"many_chunks", many}};
}

TEST(WavWriter, SoxReadsBackWhatWasWritten) {
  const sondrift_tests::ScratchFolder scratch("sondrift-wav-writer");
  if (!Have("soxi")) GTEST_SKIP() << "sox is not installed";
  for (const Readback& c : ReadbackCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = (scratch / (std::string(c.name) + ".wav")).string();
    WriteWav(path, c.chunks);
    std::size_t nBytes = 0;
    for (const Bytes& chunk : c.chunks) nBytes += chunk.size();
    // Each soxi call prints one property on its own line, and && makes the whole command fail if
    // one of them does. -V1 keeps sox to failure messages, which the exact comparison below needs.
    const auto info = RunCommand("soxi -V1 -t '" + path + "' && soxi -V1 -r '" + path + "' && soxi -V1 -c '" + path +
                          "' && soxi -V1 -b '" + path + "' && soxi -V1 -e '" + path + "' && soxi -V1 -s '" + path + "'");
    ASSERT_TRUE(info.has_value());
    // soxi -s counts samples per channel, which for stereo is the number of 4-byte frames: 94289
    // for the single chunk of 377156 bytes, 0 for the empty file.
    EXPECT_EQ(*info, "wav\n32000\n2\n16\nSigned Integer PCM\n" + std::to_string(nBytes / 4) + "\n");
    std::filesystem::remove(path);
  }
}

TEST(WavWriter, PythonsWaveModuleReadsBackWhatWasWritten) {
  const sondrift_tests::ScratchFolder scratch("sondrift-wav-writer");
  if (!Have("python3")) GTEST_SKIP() << "python3 is not installed";
  for (const Readback& c : ReadbackCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = (scratch / (std::string(c.name) + ".wav")).string();
    const std::string raw = (scratch / (std::string(c.name) + ".raw")).string();
    WriteWav(path, c.chunks);
    {
      // The inner block closes the stream, and so flushes the raw copy, before Python opens it.
      std::ofstream out(raw, std::ios::binary);
      for (const Bytes& chunk : c.chunks) out.write(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    }
    std::size_t nBytes = 0;
    for (const Bytes& chunk : c.chunks) nBytes += chunk.size();
    // The paths go in as arguments, not as part of the script's text. The script compares the
    // frames it read with the raw copy itself, so only True or False has to come back.
    const auto info = RunCommand(
        "python3 -c \"import sys, wave\n"
        "w = wave.open(sys.argv[1], 'rb')\n"
        "data = w.readframes(w.getnframes())\n"
        "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getcomptype(), w.getnframes(),"
        " data == open(sys.argv[2], 'rb').read())\" '" + path + "' '" + raw + "'");
    ASSERT_TRUE(info.has_value());
    // getsampwidth counts bytes, so 16-bit samples show as 2; NONE is the module's word for
    // uncompressed data.
    EXPECT_EQ(*info, "2 2 32000 NONE " + std::to_string(nBytes / 4) + " True\n");
    std::filesystem::remove(path);
    std::filesystem::remove(raw);
  }
}

}  // namespace
