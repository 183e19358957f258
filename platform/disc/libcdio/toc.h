// What libcdio reports of a disc it opened (a drive's disc or an image), as a Disc tells it: the
// table of contents with each track's control nibble, and the catalog number.
#pragma once

// cdio.h first: the other libcdio headers rely on its types.
#include <cdio/cdio.h>

#include <memory>
#include <string>

#include "platform/disc/disc.h"
#include "platform/result.h"

namespace disc {

struct CdioCloser {
  void operator()(CdIo_t* p) const { cdio_destroy(p); }
};
using CdioHandle = std::unique_ptr<CdIo_t, CdioCloser>;

struct LibcdioContents {
  TableOfContents toc;
  std::string mcn;  // 13 digits, or empty
};

// The disc's contents; trackOffset is what to add to libcdio's track numbers (a sheet renumbered
// from 1). Fails with a reason when there are no tracks, their numbers lie outside 1 to 99, a
// track or the lead-out has no start, a track starts below sector 0 or not after the track
// before it, or at or past the lead-out (that reason ends with `pastTheEnd`, which says why).
platform::Result<LibcdioContents> ReadLibcdioContents(CdIo_t* cdio, int trackOffset, const std::string& pastTheEnd = "");

}  // namespace disc
