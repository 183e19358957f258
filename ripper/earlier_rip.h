// What an earlier run of this disc left in the folder, read back from its tracks.log: the tracks
// it ripped well (complete, or verified by test and copy), whose files still hold what it wrote.
// A re-run keeps those tracks as they are (--resume, the default) instead of ripping them again
// (--force), and its sheet, playlist and log go on describing them.
#pragma once

#include <map>
#include <string>

#include "ripper/album.h"

struct EarlierTrack {
  std::string entry;     // the track's entry in the earlier log, as it was written
  bool verified = false; // verified by test and copy (else complete after one read)
};

// The tracks of `album` (by index) that the log text `logText` tells as ripped well, when it is a
// log of this disc (the same AccurateRip file name, `accurateRipFile`) and each file's data still
// has the CRC-32 the log gives. With `needVerified` (a run under --test) only verified ones.
std::map<std::size_t, EarlierTrack> KeptTracks(const Album& album, const std::string& logText,
                                               const std::string& accurateRipFile, bool needVerified);
