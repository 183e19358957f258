// What an audio file a rip keeps holds, read back in one pass: its format, sample rate, bits and
// channels, and the CRC-32 of its audio as 16-bit little-endian interleaved samples (for an exact
// copy, the bytes the read CRC covers); for FLAC also the MD5 signature in its STREAMINFO, which
// libFLAC checks against the decoded audio while it reads.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/result.h"

namespace files {

enum class AudioFileFormat { kWav, kFlac };

struct AudioFileFacts {
  AudioFileFormat format = AudioFileFormat::kWav;
  std::uint32_t sampleRate = 0;
  unsigned bits = 0;
  unsigned channels = 0;
  std::uint64_t audioBytes = 0;
  std::uint32_t audioCrc = 0;
  std::array<std::uint8_t, 16> md5{};  // FLAC only: the signature (all zero when the encoder left none)
};

// Takes the audio of a file in order, as 16-bit little-endian interleaved samples, a block at a
// time, while the file is read.
using AudioSink = std::function<void(std::span<const std::uint8_t>)>;

// The file at `path`, a FLAC stream (fLaC) or a 16-bit PCM RIFF WAV file, by its first bytes; a
// one-line reason when it is neither, cannot be read, or (FLAC) does not decode or its audio does
// not match its MD5 signature. Only 16-bit audio is taken. `onAudio`, when given, takes every
// byte the CRC covers, in order; it may have taken some before a failure is found.
platform::Result<AudioFileFacts> ScanAudioFile(const std::string& path, const AudioSink& onAudio = {});

// The audio as it is decoded, in order: 16-bit little-endian interleaved samples, in pieces of
// any length.
using AudioReceiver = std::function<void(std::span<const std::uint8_t> audio)>;

// ScanAudioFile, handing every byte of the audio to `receive` as well.
platform::Result<AudioFileFacts> ScanAudioFile(const std::string& path, const AudioReceiver& receive);

// The MD5 signature in lower-case hex.
std::string Md5Hex(const std::array<std::uint8_t, 16>& md5);

}  // namespace files
