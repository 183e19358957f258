// One piece of a FLAC copy's audio encoded on its own: libFLAC's stream encoder at the copy's
// settings (2 channels, 16 bits, 44100 Hz, verify on, a fixed block size), writing to memory.
// Its frames come out numbered as in the whole stream, so that pieces encoded side by side are
// joined by putting their bytes one after another (behind the stream's own metadata).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace files {

// How the copy's stream is cut: the block size of its frames and the blocks of a piece.
struct FlacLayout {
  unsigned blockFrames = 1152;    // stereo frames of a block; libFLAC's own at level 0
  unsigned segmentBlocks = 32;    // blocks of a whole piece
  unsigned compressionLevel = 0;  // the reference encoder's level
};

struct EncodedSegment {
  bool ok = false;                  // every frame encoded, verified and renumbered
  std::vector<std::uint8_t> bytes;  // the frames, in order
  std::uint32_t minFrameBytes = 0;  // the smallest and largest frame (0 for none)
  std::uint32_t maxFrameBytes = 0;
};

// Encodes `audio` (16-bit little-endian stereo frames, a whole number of blocks unless it is the
// stream's end) as the frames from number `firstFrame` on.
EncodedSegment EncodeSegment(std::span<const std::uint8_t> audio, const FlacLayout& layout, std::uint32_t firstFrame);

}  // namespace files
