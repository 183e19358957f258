// A disc image's CUESHEET block (--image) held against the rip log's table of contents
// (sondrift-disc --verify): the block is read back through libFLAC and must be the one the rip
// writes from the disc's table: each audio track from its INDEX 00 where it has a pregap (track
// 1's from the image's start when it does not begin there), its INDEX 01 at the track's start,
// its ISRC where the log gives a well-formed one, its pre-emphasis flag, the lead-out at the end
// of the last audio track, and the disc's catalog.
#pragma once

#include <string>
#include <vector>

struct CueSheetFindings {
  std::vector<std::string> problems;  // what of the block does not agree, each in a phrase
  std::string held;                   // what agrees, when nothing else
};

// The block of the FLAC file at `path` against the log's disc section `disc` (LogDiscSection)
// and its image section `image` (ImageSection).
CueSheetFindings CheckCueSheet(const std::string& disc, const std::string& image, const std::string& path);
