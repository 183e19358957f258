// The audio of a 16-bit stereo file a rip kept (FLAC or a PCM WAV), read back as the bytes it
// was written from (16-bit little-endian interleaved samples), anywhere in it: a WAV's by its
// offset, a FLAC stream's decoded from the frame that holds the first byte asked for (reads that
// go on from where the last ended decode on without seeking).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/result.h"

namespace files {

class AudioFileFrames {
 public:
  virtual ~AudioFileFrames() = default;
  // The audio's bytes.
  virtual std::uint64_t Bytes() const = 0;
  // out.size() bytes of the audio from byte `first` (a multiple of 4); false when they are not
  // all there or the file fails to read or decode.
  virtual bool Read(std::uint64_t first, std::span<std::uint8_t> out) = 0;
};

// The file at `path`: a FLAC stream or a RIFF WAV file (by its first bytes) of 16-bit stereo
// audio at 44.1 kHz; a one-line reason naming it when it is none of those or cannot be read.
platform::Result<std::unique_ptr<AudioFileFrames>> OpenAudioFileFrames(const std::string& path);

}  // namespace files
