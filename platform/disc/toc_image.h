// A cdrdao TOC file as a disc, read by our own reader (libcdio's misplaces SILENCE, START and
// PREGAP, reads one data file only and in the wrong byte order): the table of contents, catalog,
// CD-TEXT and ISRCs as cdrdao's show-toc gives them, and each sector's bytes as its show-data does
// (checks/toc_layout.h). A data track's sectors carry their sync pattern, header and data; their
// error correction bytes read as zeros. Data file names are relative to the TOC's folder. The
// device parameters are those of every image (0x0214); PLAY AUDIO is accepted and reports done.
#pragma once

#include <memory>
#include <string>

#include "platform/disc/disc.h"
#include "platform/result.h"

namespace disc {

// The disc of the TOC at `path`, or a one-line reason: the TOC cannot be read or cdrdao would
// refuse it, a data file it names is missing or not a file, a .wav file is not 16-bit stereo
// 44.1 kHz PCM. Its FilesReadFrom are the TOC and its data files, in the order it names them.
platform::Result<std::unique_ptr<Disc>> OpenTocImage(const std::string& path);

}  // namespace disc
