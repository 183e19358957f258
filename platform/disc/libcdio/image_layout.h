// Where a CUE image's sectors lie on the disc. libcdio reads a sheet's tracks where they lie in
// its data file; the disc holds more than the file: a track's PREGAP (silence before its data)
// and POSTGAP (silence after it), and between two sessions (`REM SESSION` lines) the lead-out of
// one (6750 sectors after the first session, 2250 after a later one) and the lead-in of the next
// (4500), with a pregap of 150 sectors before the next session's first track where neither the
// file nor the sheet gives it one. The image is laid out so, as a drive reads the same disc: the
// same disc however it is opened. Nothing reads between sessions; the gaps read as silence.
#pragma once

#include <cdio/cdio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/disc/disc.h"

namespace disc {

// Disc sectors [discFirst, discFirst + count): the file's sectors from fileFirst on, or silence.
struct SectorRun {
  std::int32_t discFirst = 0;
  std::int32_t fileFirst = 0;
  std::int32_t count = 0;
  bool silent = false;
  bool operator==(const SectorRun&) const = default;
};

struct SheetLayout {
  std::vector<SectorRun> runs;              // in disc order; none: sector n is the file's n
  std::vector<std::int32_t> pregapStarts;   // each track's index 0 on the disc, with runs
};

// The layout of the sheet's text for toc as libcdio reads the image (its sectors the file's;
// tracks numbered as toc numbers them, trackOffset what to add to libcdio's numbers). toc's
// tracks, sessions and lead-outs move to where the disc has them. A sheet of one session and no
// PREGAP or POSTGAP, or whose sessions do not fit its tracks, gives no runs and leaves toc as it
// is.
SheetLayout PlaceSheet(CdIo_t* cdio, const std::string& sheet, int trackOffset, TableOfContents& toc);

// The disc's sector that is the file's sector `fileSector` (runs as PlaceSheet gives them; none:
// the same sector).
std::int32_t DiscSector(const std::vector<SectorRun>& runs, std::int32_t fileSector);

// The sheet's text without its PREGAP and POSTGAP lines (libcdio ignores the one and refuses the
// other; the layout places them); `removed` tells whether there were any.
std::string WithoutGapLines(const std::string& sheet, bool& removed);

}  // namespace disc
