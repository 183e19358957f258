// A disc image's rip (--image) held against its one file (sondrift-disc --verify): the file is
// decoded once, and each track's entry is held against its part of the audio (from the track's
// start to its end as the entry gives them, counted from the image's start), whose CRC-32 and
// AccurateRip sums are computed from that part alone; the image's own entry against the whole.
#pragma once

#include <string>
#include <vector>

#include "ripper/track_verify.h"

struct ImagePart {
  std::string entry;      // the track's entry in the log
  EntryContext context;   // where the track lies on the disc
};

// The checks of `parts`, in their order, then that of the image's section `section` (as
// ImageSection gives it), its file sought in `folder` (empty: the current one).
std::vector<EntryCheck> CheckImage(const std::string& section, const std::vector<ImagePart>& parts,
                                   const std::string& folder);
