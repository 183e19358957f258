// The CD-TEXT and ISRCs libcdio reads from a drive's disc or an image's sheet.
#pragma once

#include <cdio/cdio.h>

#include "platform/disc/disc.h"

namespace disc {

// The text of tracks first..last (this disc's numbers; libcdio's are trackOffset lower): the
// first language block of the CD-TEXT, and each track's ISRC.
DiscText ReadLibcdioText(CdIo_t* cdio, int first, int last, int trackOffset);

}  // namespace disc
