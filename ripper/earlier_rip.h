// What an earlier run of this disc left in the folder, read back from its tracks.log: the tracks
// it ripped well (complete, or verified by test and copy), whose files still hold what it wrote.
// A re-run keeps those tracks as they are (--resume, the default) instead of ripping them again
// (--force), and its sheet, playlist and log go on describing them.
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>

#include "ripper/album.h"

struct EarlierTrack {
  std::string entry;     // the track's entry in the earlier log, as it was written
  bool good = false;     // ripped well, and the file still has the CRC-32 the entry gives
  bool verified = false; // verified by test and copy (else complete after one read)
};

// The tracks of `album` (by index) that the log text `logText` names and whose files are there,
// when it is a log of this disc (the same AccurateRip file name, `accurateRipFile`); good when
// the entry tells the track ripped completely (with `needVerified`, a run under --test: verified)
// and the file's data still has the CRC-32 it gives, else not (failed, stopped, changed since).
// The files of the tracks in `rippedAgain` (--force: those chosen) are not read: whatever they
// hold, those tracks are ripped again, so they are told not good.
std::map<std::size_t, EarlierTrack> EarlierTracksOf(const Album& album, const std::string& logText,
                                                    const std::string& accurateRipFile, bool needVerified,
                                                    std::span<const std::size_t> rippedAgain = {});
