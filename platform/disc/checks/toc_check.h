// Checks of a cdrdao TOC before libcdio reads it. libcdio 2.1's TOC reader writes before its
// track table for a track keyword ahead of the first TRACK and past it after the 99th, divides by
// a track's sector size where the track's mode leaves it zero, overflows on long times, leaks
// what a repeated statement replaces, and reads every track's audio from the first track's data
// file whatever the others name. These checks accept only TOCs that reader handles as written.
#pragma once

#include <string>

#include "platform/result.h"

namespace disc {

// The one data file `text` names (as written; AbsoluteTocText makes it absolute). Refused, with
// the line and a one-line reason: a line longer than libcdio reads; a track statement before the
// first TRACK; more than 99 tracks; a TRACK without a mode, or with a mode whose sector size
// libcdio leaves unset (MODE2, MODE2_FORM1, MODE2_FORM2); a time that is not 0 or MM:SS:FF
// (seconds below 60, frames below 75, at most 99 minutes); a track with no data file or two; data
// files of different names; a second CATALOG or a second ISRC in a track; no track at all.
platform::Result<std::string> CheckTocText(const std::string& text);

}  // namespace disc
