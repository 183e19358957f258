// What a data file named in a cdrdao TOC holds as its data, as cdrdao takes it: a file whose name
// ends in ".wav" (in any case) is a WAVE file whose data chunk is the audio (16-bit stereo
// 44.1 kHz PCM only, little-endian); any other file is raw data, all of it.
#pragma once

#include <string>

#include "platform/disc/checks/toc_layout.h"
#include "platform/result.h"

namespace disc {

// The data of the open file `fd`, named `name`; a one-line reason when it cannot be read or is
// a WAVE file of another format or without a data chunk.
platform::Result<TocFileData> ReadTocFileData(int fd, const std::string& name);

}  // namespace disc
