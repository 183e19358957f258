// FLAC frames moved to a new place in a stream: the frame number in a frame's header rewritten,
// with the header's CRC-8 and the frame's CRC-16 taken again (RFC 9639, section 9). The FLAC copy
// encodes its audio in independent pieces, each of which libFLAC numbers from 0; these steps
// give each frame its number in the joined stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace files {

// The frame header's check: CRC-8, polynomial x^8 + x^2 + x + 1, initial value 0 (section 9.1.8).
std::uint8_t FlacCrc8(std::span<const std::uint8_t> bytes);
// The frame footer's check: CRC-16, polynomial x^16 + x^15 + x^2 + 1, initial value 0 (section 9.3).
std::uint16_t FlacCrc16(std::span<const std::uint8_t> bytes);

// The coded number of a fixed-blocksize frame (section 9.1.5): 1 to 6 bytes in the manner of
// UTF-8, for numbers below 2^31. Appended to `out`.
void AppendCodedNumber(std::uint32_t number, std::vector<std::uint8_t>& out);

// What a frame header holds that the join looks at.
struct FlacFrameHeader {
  std::uint64_t number = 0;   // the frame number (fixed blocksize) or first sample (variable)
  bool variableBlocks = false;
  std::size_t numberBytes = 0;  // the coded number's length
  std::size_t headerBytes = 0;  // the whole header, its CRC-8 included
};

// Reads the header at the start of `frame`; false when it is not a whole frame header whose
// CRC-8 holds.
bool ReadFlacFrameHeader(std::span<const std::uint8_t> frame, FlacFrameHeader* header);

// Appends `frame` (one whole fixed-blocksize frame) to `out` as frame number `number`: the coded
// number replaced, which may change its length, and both checks taken again. False, with `out`
// as it was, when `frame` is not a frame of fixed blocksize with a sound header.
bool AppendRenumberedFrame(std::span<const std::uint8_t> frame, std::uint32_t number, std::vector<std::uint8_t>& out);

}  // namespace files
