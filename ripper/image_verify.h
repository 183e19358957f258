// A disc image's rip (--image) held against its one file (sondrift-disc --verify): the file is
// decoded once, and each track's entry is held against its part of the audio (from the track's
// start to its end as the entry gives them, counted from the image's start), whose CRC-32 and
// AccurateRip sums are computed from that part alone; the image's own entry against the whole,
// and its CUESHEET block against the log's table of contents (ripper/image_cue_check.h).
#pragma once

#include <string>
#include <vector>

#include "ripper/track_verify.h"

struct ImagePart {
  std::string entry;      // the track's entry in the log
  EntryContext context;   // where the track lies on the disc
};

// The checks of `parts`, in their order, then that of the image's section `section` (as
// ImageSection gives it) with its CUESHEET block against the log's disc section `disc`
// (LogDiscSection), its file sought in `folder` (empty: the current one).
std::vector<EntryCheck> CheckImage(const std::string& section, const std::string& disc, const std::vector<ImagePart>& parts,
                                   const std::string& folder);
