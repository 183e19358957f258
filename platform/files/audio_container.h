// What the two readers of a kept audio file (audio_file_scan.cpp, the whole file decoded once;
// audio_file_frames.cpp, any part of it read back) share of its container: a libFLAC decoder
// owned and deleted with its owner, and a RIFF WAV header's little-endian fields.
#pragma once

#include <FLAC/stream_decoder.h>

#include <cstdint>
#include <memory>

namespace files {

struct FlacDecoderDelete {
  void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};
using FlacDecoder = std::unique_ptr<FLAC__StreamDecoder, FlacDecoderDelete>;

// The unsigned little-endian number of `bytes` bytes (1 to 4) at `p`.
inline std::uint32_t LittleEndian(const unsigned char* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

}  // namespace files
