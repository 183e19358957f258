// Checks of an NRG image before libcdio reads it. libcdio 2.1's NRG reader trusts every offset,
// size and count in the image's chunk list: a damaged one makes it read or write past its
// buffers, allocate absurd amounts, free twice or stop the process on an assertion. These checks
// read the chunk list themselves and accept only what that reader handles safely.
//
// The layout, from the public descriptions of the format: the file ends with a trailer, "NERO"
// and a 32-bit big-endian offset, or "NER5" and a 64-bit one. The offset is that of a chunk list
// (each chunk a 4-byte name, a 32-bit big-endian size and that many bytes) ending with "END!".
// A track list (CUEX, CUES, ETNF or ETN2) places the tracks; DAOX/DAOI, CDTX (CD-TEXT), SINF
// and MTYP describe them; other chunks are skipped.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/result.h"

namespace disc {

// Whether the file ends with an NRG trailer. Reads only the trailer.
bool HasNrgTrailer(const std::string& path);

// What the check found: the disc's sectors and tracks as libcdio will report them.
struct NrgLayout {
  int tracks = 0;
  std::int64_t sectors = 0;  // where the disc ends (libcdio's lead-out)
};

// Refuses, with a one-line reason, an image whose trailer, chunk list, chunk sizes or track
// list libcdio cannot read safely, that holds no tracks or more than 99, whose tracks start below
// sector 0 or not after one another, or whose tracks' data lies beyond the audio in the file.
platform::Result<NrgLayout> CheckNrgImage(const std::string& path);

// The same check of an image's bytes in memory (the fuzz target and tests).
platform::Result<NrgLayout> CheckNrgBytes(std::span<const std::uint8_t> trailerEnd, std::uint64_t fileSize);

}  // namespace disc
