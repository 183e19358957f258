// The Vorbis comments of a FLAC file, written after the file is whole (a rip's tags from the
// disc and its result), through libFLAC's metadata interface.
//
// The file's audio and its other blocks stay as they are. Where the new comments fit in the
// file's padding, libFLAC rewrites the blocks in place; where they do not (an encoder's file has
// no padding), it writes the whole file anew under a temporary name beside it and renames that
// over the file, so a process ended meanwhile leaves the file as it was. Tags are written with
// some padding, so that a later retagging fits in place.
#pragma once

#include <span>
#include <string>

#include "platform/status.h"

namespace files {

// One comment: NAME=value (the name in ASCII 0x20-0x7d without '=', the value UTF-8).
struct VorbisComment {
  std::string name;
  std::string value;
};

// Replaces every comment of the FLAC file at `path` with `comments`, in order (a comment with an
// empty value is left out), keeping the vendor string; a one-line reason when the file is no
// FLAC file or cannot be rewritten, the file then as it was.
platform::Status WriteFlacTags(const std::string& path, std::span<const VorbisComment> comments);

}  // namespace files
