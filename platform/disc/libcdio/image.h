// Disc images read through libcdio: CUE/BIN and NRG (a cdrdao TOC has a reader of its own,
// toc_image.h). Each sheet is checked before
// libcdio reads it (image_sheet.h) and handed over so that libcdio finds the data the way the
// user means it (staging.h). Logical sectors are libcdio's LSNs; sector 0 is the first sector of
// the image's data, and a CUE sheet's later sessions lie where a drive has them, past the lead-out
// and lead-in between sessions (sessions.h). Reads outside the disc or between its sessions give
// kSectorNotFound; a read libcdio cannot carry out
// kReadFault, and so does a read of sectors that a BIN which shrank after opening no longer
// holds. The device parameters are fixed (0x0214: door closed, raw reading, audio play, Red Book
// addressing); PLAY AUDIO is accepted and reports done.
#pragma once

#include <memory>
#include <string>

#include "platform/disc/disc.h"
#include "platform/result.h"

namespace disc {

// Each opens the image at `path` (a readable file), or gives a one-line reason naming the cause,
// and the data file when that is what is wrong: malformed, a sheet whose data file is missing or
// shorter than the sheet's tracks. The disc's FilesReadFrom are `path` and the data file it
// names (and, for a CUE sheet, `alsoRead`: the BIN it was opened for).
platform::Result<std::unique_ptr<Disc>> OpenCueImage(const std::string& path, const std::string& alsoRead = "");
platform::Result<std::unique_ptr<Disc>> OpenNrgImage(const std::string& path);

// Whether the file looks like an NRG image by its trailer, whatever its name (a check that reads
// 12 bytes; OpenNrgImage checks the rest).
bool IsNrgImage(const std::string& path);

}  // namespace disc
