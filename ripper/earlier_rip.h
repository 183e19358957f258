// What an earlier run left in the folder, read back from its tracks.log: whether it is a rip of
// this disc (its catalog, table of contents, text and IDs as this run would log them), read as
// this run reads (the same read offset), and the tracks it ripped well
// (complete, or verified by test and copy) whose files still hold what it wrote. A re-run keeps
// those tracks as they are (--resume, the default) instead of ripping them again (--force), and
// its sheet, playlist and log go on describing them.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "platform/console/run_record.h"
#include "ripper/album.h"

struct EarlierTrack {
  std::string entry;     // the track's entry in the earlier log, as it was written
  bool good = false;     // ripped well as this run reads, and the file is still what it wrote
  bool verified = false; // verified by test and copy (else complete after one read)
  std::optional<console::AccurateRipSums> sums;  // the AccurateRip sums the entry gives
  std::optional<std::uint32_t> ctdbCrc;          // the CUETools database's CRC it gives
};

struct EarlierRip {
  bool ofThisDisc = false;  // the log tells this disc
  std::string disc;         // the log's disc, for a person: its title and AccurateRip file name
  std::map<std::size_t, EarlierTrack> tracks;  // by album index (kHiddenTrack: the hidden track)
};

// The earlier log `logText` held against this run's log as it begins, `logNow` (with no
// tracks yet): of another disc it has no tracks. Its tracks are those whose files are there; a
// track is good when its entry tells it ripped completely (with `needVerified`, a run under
// --test: verified) with the same read offset, and its file is byte for byte a
// sondrift WAV file whose data has the CRC-32 the entry gives. The files of the tracks in
// `rippedAgain` (--force: those chosen) are not read: whatever they hold, those tracks are
// ripped again, so they are told not good.
EarlierRip ReadEarlierRip(const Album& album, const std::string& logText, const std::string& logNow,
                          bool needVerified, std::span<const std::size_t> rippedAgain = {});

// Whether `track`'s files (those of `albumTrack`) are still the whole track its entry tells: the
// entry says complete or verified, and the files are what it describes.
bool StillWhole(const EarlierTrack& track, const AlbumTrack& albumTrack);

// The entry of a whole file a later rip did not replace: as it was, and then the partial file that
// rip left beside it (any partial an earlier entry named gave way to this one).
std::string WithPartialBeside(const std::string& entry, const std::string& partial, const std::string& fileName);

// The entry with its "AccurateRip:" line telling `verdict` instead.
std::string WithAccurateRipLine(const std::string& entry, const std::string& verdict);
