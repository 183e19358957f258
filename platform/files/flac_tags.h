// The Vorbis comments of a FLAC file, written after the file is whole (a rip's tags from the
// disc and its result), through libFLAC's metadata interface.
//
// The file's audio and its other blocks stay as they are. Where the new comments fit in the
// file's padding, libFLAC rewrites the blocks in place; where they do not (an encoder's file has
// no padding), it writes the whole file anew under a temporary name beside it and renames that
// over the file, so a process ended meanwhile leaves the file as it was. Tags are written with
// some padding, so that a later retagging fits in place.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/status.h"

namespace files {

// One comment: NAME=value (the name in ASCII 0x20-0x7d without '=', the value UTF-8).
struct VorbisComment {
  std::string name;
  std::string value;
};

// A CD's table of contents as a CUESHEET block holds it: every offset in samples (588 a
// sector), a track's from the start of the stream, an index's from the start of its track.
struct FlacCueIndex {
  std::uint64_t offset = 0;
  unsigned number = 1;  // 0 (the pregap) or 1, 2, ...
};
struct FlacCueTrack {
  std::uint64_t offset = 0;
  unsigned number = 1;  // 1 to 99
  std::string isrc;     // 12 letters and digits, or empty
  bool audio = true;
  bool preEmphasis = false;
  std::vector<FlacCueIndex> indices;  // at least one; the first 0 or 1
};
struct FlacCueSheet {
  std::string catalog;                 // the 13-digit media catalog number, or empty
  std::uint64_t leadIn = 2 * 44100;    // the lead-in's samples, as a CD's is counted
  std::vector<FlacCueTrack> tracks;    // in order
  std::uint64_t leadOut = 0;           // the lead-out track's (170) offset: the stream's samples
};

// Replaces every comment of the FLAC file at `path` with `comments`, in order (a comment with an
// empty value is left out), keeping the vendor string; with `cueSheet`, also puts that CUESHEET
// block in the file (in place of one it had), refused unless it keeps the CD-DA rules (offsets
// on sector boundaries, the lead-out last). A one-line reason when the file is no FLAC file or
// cannot be rewritten, the file then as it was.
platform::Status WriteFlacTags(const std::string& path, std::span<const VorbisComment> comments,
                               const FlacCueSheet* cueSheet = nullptr);

}  // namespace files
