// The CUESHEET block of a FLAC file read back through libFLAC's metadata interface, in the form
// WriteFlacTags takes one (platform/files/flac_tags.h): a check of a disc image holds it against
// the table of contents the image was made from.
#pragma once

#include <optional>
#include <string>

#include "platform/files/flac_tags.h"
#include "platform/result.h"

namespace files {

// The file's CUESHEET block (the lead-out track 170 as `leadOut`, not among `tracks`), nullopt
// when it has none; a one-line reason when the file is no FLAC file libFLAC can read.
platform::Result<std::optional<FlacCueSheet>> ReadFlacCueSheet(const std::string& path);

}  // namespace files
