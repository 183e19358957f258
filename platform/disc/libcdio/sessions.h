// The sessions of a disc libcdio opened: libcdio 2.1 reports tracks and one lead-out only, so a
// drive's sessions come from its full table of contents (READ TOC format 2: each session's A2
// lead-out and its tracks), and an image's from its sheet's `REM SESSION` lines. A session ends
// where the next one's first track begins (its pregap included) in an image, which holds no gap
// between sessions.
#pragma once

#include <cdio/cdio.h>

#include <string>

#include "platform/disc/disc.h"

namespace disc {

// Fills toc's sessionLeadOuts and the tracks' sessions from the drive's full table of contents;
// leaves toc as it is when the drive does not give one or the disc has one session.
void ReadDriveSessions(CdIo_t* cdio, TableOfContents& toc);

// The same from a CUE sheet's text (tracks numbered as toc numbers them; trackOffset is what to
// add to libcdio's track numbers).
void ReadSheetSessions(CdIo_t* cdio, const std::string& sheet, int trackOffset, TableOfContents& toc);

}  // namespace disc
