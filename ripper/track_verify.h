// One track entry of a rip log held against the folder's files (sondrift-disc --verify): the file
// it describes (the partial file beside the track's when the entry names one) decoded and summed
// again, and every claim of the entry about it compared. An exact copy's format, sample rate,
// bits, channels, length, CRC-32 (the copy CRC and decoded CRC), FLAC MD5 and AccurateRip v1 and
// v2 sums; with an AccurateRip response, its verdict on those sums. A 32 kHz file's claims
// are its header's layout and its data's CRC-32 (the file CRC and decoded CRC) alone: its audio
// is no longer the disc's. A 32 kHz WAV kept beside an exact copy (the entry's "32 kHz WAV"
// section) is checked so too, and named where it does not hold.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/result.h"
#include "ripper/accuraterip_response.h"
#include "ripper/file_sums.h"

// What an entry is held against besides its file.
struct EntryContext {
  std::string folder;              // where the files are; empty: the current folder
  bool firstAudio = false;         // the disc's first audio track
  bool lastAudio = false;          // the disc's last audio track
  std::size_t place = 0;           // among all the disc's tracks, data tracks too (its response entry)
  const AccurateRipLookup* lookup = nullptr;  // none asked: the log's verdicts are not re-checked
  // The copy CRC of every entry, by track number: a file holding another track's audio says whose.
  std::map<std::uint32_t, int> copyCrcs;
};

struct EntryCheck {
  std::string name;   // "track 02 (TRACK02.flac)"
  bool holds = false;
  std::string line;   // what was found, one line: name, then "holds: ..." or "does not hold: ..."
};

// The entry `entry` (as LogTrackEntries gives it) held against its file.
EntryCheck CheckEntry(const std::string& entry, const EntryContext& context);

// An entry of an exact copy held against audio decoded already (a part of the disc's image, or
// the image): `sums`, or why it does not decode; `name` heads its line.
EntryCheck CheckDecoded(const std::string& entry, const EntryContext& context, const platform::Result<FileSums>& sums,
                        const std::string& name);

// "track 02 (TRACK02.flac)": the entry's number and file.
std::string EntryName(const std::string& entry);
// "track 02 (TRACK02.wav)": the entry's number and `files`, as given.
std::string EntryName(const std::string& entry, const std::string& files);
