// Discs reached through libcdio: hardware drives (/dev/sr0, ...) and disc images (CUE/BIN,
// cdrdao TOC, NRG). Logical sectors are libcdio's LSNs. Reads outside the disc give
// kSectorNotFound, a drive without a disc kNotReady, a read libcdio cannot carry out kReadFault
// (so does a read of sectors that a BIN which shrank after opening no longer holds).
// An image's device parameters are fixed (0x0214: door closed, raw reading, audio play, Red Book
// addressing); a drive's come from its capabilities and its media state. PLAY AUDIO plays on a
// drive; an image accepts it and reports done. libcdio's own log lines never reach standard
// output: while a disc is opened they are kept for the reason, later its errors go to standard
// error as one "sondrift: libcdio: ..." line each, and its warnings are dropped.
#pragma once

#include <memory>
#include <string>

#include "platform/cdrom/disc.h"

namespace cdrom {

// A device node or a disc image by path, whatever folder the program runs in. nullptr with a
// one-line reason (naming the cause, and the data file when that is what is wrong) when it
// cannot be used: missing, unreadable, malformed, a sheet whose data file is missing or shorter
// than the sheet's tracks.
std::unique_ptr<Disc> OpenLibcdioDisc(const std::string& path, std::string& reason);

// The first hardware drive libcdio finds that opens (with or without a disc), or nullptr.
std::unique_ptr<Disc> OpenFirstLibcdioDrive();

}  // namespace cdrom
