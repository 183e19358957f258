// The files that tell what a rip left in the folder: the sheet (tracks.cue), the playlist
// (tracks.m3u) and the rip log (tracks.log), each replaced whole.
#pragma once

#include <cstddef>
#include <set>
#include <vector>

#include "ripper/album.h"
#include "ripper/rip_log.h"

// Writes the sheet and the playlist of album tracks `tracks` (indexes, in disc order), marking
// those in `incomplete`; with no track both go, as a sheet of no file is none a reader takes.
// False, the reason told, when a file cannot be written or removed.
bool WriteLists(const Album& album, const std::vector<std::size_t>& tracks, const std::set<std::size_t>& incomplete = {});

// Writes the log whole; false when it cannot (the first failure of a rip is told, and the rip
// goes on).
bool WriteLog(const RipLog& log);
