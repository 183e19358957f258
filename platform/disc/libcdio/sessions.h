// The sessions of a drive's disc: libcdio 2.1 reports tracks and one lead-out only, so they come
// from the drive's full table of contents (READ TOC format 2: each session's A2 lead-out and its
// tracks). An image's come from its sheet's `REM SESSION` lines (image_layout.h).
#pragma once

#include <cdio/cdio.h>

#include "platform/disc/disc.h"

namespace disc {

// Fills toc's sessionLeadOuts and the tracks' sessions from the drive's full table of contents;
// leaves toc as it is when the drive does not give one or the disc has one session.
void ReadDriveSessions(CdIo_t* cdio, TableOfContents& toc);

}  // namespace disc
