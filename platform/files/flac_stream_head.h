// The FLAC copy's own metadata, before its frames: STREAMINFO (RFC 9639, section 8.2), which
// takes the totals, the largest and smallest frame and the MD5 of the audio in stream order
// once the copy ends; an empty Vorbis comment (section 8.6); and padding (section 8.3), so that
// the tags sondrift-disc writes later fit in place and libFLAC makes no second file to hold them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace files {

// Where STREAMINFO's body lies in the stream: past "fLaC" and the block's header.
inline constexpr std::size_t kFlacStreamInfoAt = 8;

struct FlacStreamTotals {
  unsigned blockFrames;
  std::uint32_t minFrameBytes, maxFrameBytes;
  std::uint64_t frames;  // stereo frames of audio
  std::array<std::uint8_t, 16> md5;
};

// STREAMINFO's 34 bytes: the block size as the smallest and largest (the last block may be
// shorter), the frame sizes, 44100 Hz, 2 channels, 16 bits, the total and the MD5.
std::vector<std::uint8_t> FlacStreamInfo(const FlacStreamTotals& totals);

// What comes before the frames: the marker, STREAMINFO as yet without totals (written again at
// kFlacStreamInfoAt when they are known), the Vorbis comment with libFLAC's vendor string (the
// frames are libFLAC's) and the padding.
std::vector<std::uint8_t> FlacStreamHead(unsigned blockFrames);

}  // namespace files
