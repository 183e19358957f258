// The sessions of a disc libcdio opened: libcdio 2.1 reports tracks and one lead-out only, so a
// drive's sessions come from its full table of contents (READ TOC format 2: each session's A2
// lead-out and its tracks), and an image's from its sheet's `REM SESSION` lines. An image holds
// its sessions one after the other; on a disc, as a drive reads it, a session's lead-out (6750
// sectors after the first session, 2250 after a later one) and the next one's lead-in (4500) lie
// between them, and the next session's first track has a pregap of 150 sectors where the image
// holds none. An image of several sessions is placed so: the same disc, however it is opened.
#pragma once

#include <cdio/cdio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/disc/disc.h"

namespace disc {

// Fills toc's sessionLeadOuts and the tracks' sessions from the drive's full table of contents;
// leaves toc as it is when the drive does not give one or the disc has one session.
void ReadDriveSessions(CdIo_t* cdio, TableOfContents& toc);

// Where an image's sectors lie on the disc: the file's sectors [fileFirst, fileFirst + count) are
// the disc's from discFirst on.
struct SectorRun {
  std::int32_t discFirst = 0;
  std::int32_t fileFirst = 0;
  std::int32_t count = 0;
  bool operator==(const SectorRun&) const = default;
};

// The same from a CUE sheet's text (tracks numbered as toc numbers them; trackOffset is what to
// add to libcdio's track numbers), with toc as libcdio reads the image (its sectors the file's):
// a session ends where the next one's first track begins in the file (its pregap included), and
// the tracks, session lead-outs and lead-out move to where the disc has them. Gives one run per
// session (where each lies on the disc); none when the sheet has one session or sessions that
// do not fit its tracks (toc then stays as it is: the file's sector n is the disc's n).
std::vector<SectorRun> ReadSheetSessions(CdIo_t* cdio, const std::string& sheet, int trackOffset,
                                         TableOfContents& toc);

// The disc's sector that is the file's sector `fileSector` (runs as ReadSheetSessions gives
// them; none: the same sector). A sector past every run is past the last one's end.
std::int32_t DiscSector(const std::vector<SectorRun>& runs, std::int32_t fileSector);

}  // namespace disc
