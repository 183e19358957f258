// Audio files read back: a FLAC file and a WAV file of the same audio give the same CRC-32 as
// the bytes themselves, a FLAC file's MD5 is the one flac and metaflac report, and what is not
// whole or not 16-bit PCM is refused with its name.
#include "platform/files/audio_file_scan.h"

#include <FLAC/stream_encoder.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/crc32.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Makes a repeatable stereo signal, two samples to a frame, low byte first. The product wraps to
// 16 bits: sample 9 is 71271, kept as 5735 (0x1667), and goes out as 0x67, 0x16.
std::vector<std::uint8_t> Ramp(int frames) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < frames * 2; ++i) {
    const auto sample = static_cast<std::uint16_t>(i * 7919);
    bytes.push_back(static_cast<std::uint8_t>(sample));
    bytes.push_back(static_cast<std::uint8_t>(sample >> 8));
  }
  return bytes;
}

void WriteFlac(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
  FLAC__stream_encoder_set_channels(encoder, 2);
  FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
  FLAC__stream_encoder_set_sample_rate(encoder, 44100);
  ASSERT_EQ(FLAC__stream_encoder_init_file(encoder, path.c_str(), nullptr, nullptr), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
  // libFLAC takes each sample as a signed 32-bit value, so the byte pair passes through int16_t to
  // regain its sign: 0xFF, 0xFF is 65535 when joined and -1 after the cast.
  std::vector<FLAC__int32> samples;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
  // The count is in samples per channel, hence half the interleaved total for stereo.
  EXPECT_TRUE(FLAC__stream_encoder_process_interleaved(encoder, samples.data(), static_cast<unsigned>(samples.size() / 2)));
  // Finishing writes the last block and goes back to fill in STREAMINFO with the MD5 signature, so
  // the file is complete only after this call.
  EXPECT_TRUE(FLAC__stream_encoder_finish(encoder));
  FLAC__stream_encoder_delete(encoder);
}

// Appends the lowest `bytes` bytes of `value`, least significant first: 44100 (0xAC44) in four
// bytes gives 44 AC 00 00.
void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

// A WAV file with a LIST chunk before its data, as other programs write them.
void WriteWav(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::uint32_t rate, int bits = 16) {
  std::string out = "RIFF";
  // The RIFF size counts what follows its own field: 4 for WAVE, 24 for the fmt chunk and 8 for
  // the data header make 36, and the LIST chunk adds 8 + 4.
  PutLe(out, static_cast<std::uint32_t>(36 + 12 + bytes.size()), 4);
  out += "WAVEfmt ";
  PutLe(out, 16, 4);
  PutLe(out, 1, 2);
  PutLe(out, 2, 2);
  PutLe(out, rate, 4);
  PutLe(out, rate * 4, 4);
  PutLe(out, 4, 2);
  // Only this field follows `bits`; the byte rate and block size above stay those of 16-bit
  // stereo.
  PutLe(out, static_cast<std::uint32_t>(bits), 2);
  out += "LIST";
  // The size leaves out the padding byte, so a reader must skip four bytes, not three, to land on
  // the data chunk. The explicit length below keeps the trailing NUL in the string.
  PutLe(out, 3, 4);
  out += std::string("abc\0", 4);  // an odd size, padded
  out += "data";
  PutLe(out, static_cast<std::uint32_t>(bytes.size()), 4);
  out.append(bytes.begin(), bytes.end());
  std::ofstream(path, std::ios::binary) << out;
}

// Collects what a shell command prints on standard output; the result is empty when the pipe
// cannot be opened.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[256];
  for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pipe) pclose(pipe);
  return out;
}

TEST(AudioFileScan, FlacAndWavGiveTheCrcOfTheirAudio) {
  sondrift_tests::ScratchFolder scratch("sondrift-audio-scan");
  const std::vector<std::uint8_t> audio = Ramp(44100 + 17);
  const std::uint32_t crc = platform::UpdateCrc32(0, audio);
  WriteFlac(scratch.path() / "a.flac", audio);
  WriteWav(scratch.path() / "a.wav", audio, 44100);
  // The same samples at another rate: the reported rate must follow the header while the CRC stays
  // the same.
  WriteWav(scratch.path() / "b.wav", audio, 32000);
  const struct {
    const char* name;
    files::AudioFileFormat format;
    std::uint32_t rate;
  } cases[] = {{"a.flac", files::AudioFileFormat::kFlac, 44100},
               {"a.wav", files::AudioFileFormat::kWav, 44100},
               {"b.wav", files::AudioFileFormat::kWav, 32000}};
  for (const auto& c : cases) {
    const platform::Result<files::AudioFileFacts> facts = files::ScanAudioFile((scratch.path() / c.name).string());
    ASSERT_TRUE(facts.ok()) << facts.error();
    EXPECT_EQ(facts->format, c.format) << c.name;
    EXPECT_EQ(facts->sampleRate, c.rate) << c.name;
    EXPECT_EQ(facts->bits, 16u) << c.name;
    EXPECT_EQ(facts->channels, 2u) << c.name;
    EXPECT_EQ(facts->audioBytes, audio.size()) << c.name;
    EXPECT_EQ(facts->audioCrc, crc) << c.name;
    // A receiver gets the audio itself, every byte in order.
    std::vector<std::uint8_t> received;
    const files::AudioReceiver take = [&](std::span<const std::uint8_t> piece) {
      received.insert(received.end(), piece.begin(), piece.end());
    };
    ASSERT_TRUE(files::ScanAudioFile((scratch.path() / c.name).string(), take).ok()) << c.name;
    EXPECT_TRUE(received == audio) << c.name;
  }
  const platform::Result<files::AudioFileFacts> flac = files::ScanAudioFile((scratch.path() / "a.flac").string());
  // metaflac ends its line with a newline, so one is added to the hex before comparing. The test
  // needs metaflac on the PATH.
  EXPECT_EQ(files::Md5Hex(flac->md5) + "\n", Output("metaflac --show-md5sum '" + (scratch.path() / "a.flac").string() + "'"));
}

TEST(AudioFileScan, WhatIsNotWholeOrNotSixteenBitPcmIsRefused) {
  sondrift_tests::ScratchFolder scratch("sondrift-audio-scan");
  const std::vector<std::uint8_t> audio = Ramp(10000);
  WriteFlac(scratch.path() / "whole.flac", audio);
  // One byte of the audio frames changed: the frame CRC or the MD5 no longer matches.
  std::string flac;
  {
    std::ifstream in(scratch.path() / "whole.flac", std::ios::binary);
    flac.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string changed = flac;
  // The metadata comes first in a FLAC file, so a byte this close to the end belongs to the
  // encoded audio.
  changed[changed.size() - 100] ^= 0x01;
  std::ofstream(scratch.path() / "changed.flac", std::ios::binary) << changed;
  std::ofstream(scratch.path() / "short.flac", std::ios::binary) << flac.substr(0, flac.size() / 2);
  WriteWav(scratch.path() / "eight.wav", audio, 44100, 8);
  WriteWav(scratch.path() / "cut.wav", audio, 44100);
  // The header takes 56 bytes and the data chunk still announces 40000, but only 944 of them
  // remain.
  fs::resize_file(scratch.path() / "cut.wav", 1000);
  // The name says FLAC but the content does not, which shows that the first bytes decide and not
  // the extension.
  std::ofstream(scratch.path() / "text.flac") << "not audio";
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"changed.flac", ""},  // the frame's own CRC or the MD5 catches it: either reason
      {"short.flac", ""},
      {"eight.wav", ": is not a 16-bit PCM WAV file"},
      {"cut.wav", ": its data chunk is cut short"},
      {"text.flac", ": is neither FLAC nor WAV"},
      {"absent.wav", ": cannot be read"},
  };
  for (const auto& c : cases) {
    const std::string path = (scratch.path() / c.name).string();
    const platform::Result<files::AudioFileFacts> facts = files::ScanAudioFile(path);
    ASSERT_FALSE(facts.ok()) << c.name;
    // Searching backwards from position 0 can match only at the start, so this checks that each
    // reason begins with the path. An empty reason in the table leaves it at that.
    EXPECT_EQ(facts.error().rfind(path + ": ", 0), 0u) << facts.error();
    if (*c.reason) {
      EXPECT_EQ(facts.error(), path + c.reason);
    }
  }
}

}  // namespace
