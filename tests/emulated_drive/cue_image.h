// A CUE/BIN disc image as the emulated drive holds it: the tracks of a sheet with one BINARY data
// file of raw 2352-byte sectors, its catalog number, and reads of its raw bytes. The file's
// sector n is the disc's logical sector n; the lead-out follows the file's last whole sector.
// ISRC lines give the tracks' codes and INDEX 00 lines their pregaps, as the disc's Q sub-channel
// carries them. `REM SESSION nn` lines before a TRACK line start a session: the data file holds
// the sessions one after the other, and on the disc a lead-out (6750 sectors after the first
// session, 2250 after a later one) and the next lead-in (4500) lie between them, with the 150-
// sector pregap of the session's first track when the file holds none; no command reads there. Read independently of libcdio, so that the drive and libcdio's own image reader are two views
// of one image that tests can hold against each other.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/result.h"

namespace emulated_drive {

constexpr std::uint32_t kRawSectorBytes = 2352;

struct ImageTrack {
  std::uint8_t number = 0;
  std::int32_t start = 0;        // logical sector of INDEX 01
  std::int32_t pregapStart = 0;  // of INDEX 00; start when the track has no pregap
  std::vector<std::int32_t> laterIndices;  // INDEX 02, 03, ... in order
  std::uint8_t control = 0;  // Q-channel control: 4 data, 2 copy permitted, 1 pre-emphasis
  std::string isrc;          // 12 characters or empty
  std::uint8_t session = 1;
};

// One session of the disc: its tracks (indices into Tracks()) and its lead-out.
struct ImageSession {
  std::uint8_t number = 1;
  std::size_t firstTrack = 0, lastTrack = 0;
  std::int32_t leadOut = 0;
};

class CueImage {
 public:
  // Reads the sheet and opens its data file (the name as written, else the same name in another
  // case, else the sheet's own name with .bin); a reason when that fails or the sheet uses what
  // this reader does not know (several files, PREGAP, sectors other than 2352 bytes).
  static platform::Result<CueImage> Open(const std::string& sheetPath);

  const std::vector<ImageTrack>& Tracks() const { return tracks_; }
  const std::vector<ImageSession>& Sessions() const { return sessions_; }
  // The last session's lead-out: the end of the disc.
  std::int32_t LeadOut() const { return sessions_.back().leadOut; }
  // The session holding sector lsn, or nullptr in the area between two sessions (or off the disc).
  const ImageSession* SessionAt(std::int32_t lsn) const;
  const std::string& Catalog() const { return catalog_; }  // 13 digits or empty

  // The track holding sector lsn (the last track starting at or before it).
  const ImageTrack& TrackAt(std::int32_t lsn) const;
  // The track whose Q sub-channel sector lsn carries: a pregap belongs to the track after it.
  const ImageTrack& QTrackAt(std::int32_t lsn) const;

  // Bytes of the disc's continuous stream from byte `offset` (sector 0's first byte is 0) into
  // out; bytes before the disc, between sessions or past its end read as zeros. False when the
  // file cannot be read.
  bool ReadStream(std::int64_t offset, std::span<std::uint8_t> out);

 private:
  // Which disc sectors the file's sectors are: one run per session.
  struct Run {
    std::int32_t discFirst = 0, fileFirst = 0, count = 0;
  };
  void PlaceSessions(std::int32_t fileSectors);

  std::vector<ImageTrack> tracks_;
  std::vector<ImageSession> sessions_;
  std::vector<Run> runs_;
  std::string catalog_;
  std::ifstream data_;
};

}  // namespace emulated_drive
