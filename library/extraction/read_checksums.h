// The checksums of the audio as read: the joined 44.1 kHz stream as it goes into conversion,
// every chunk's new bytes in order, before the rate conversion changes them. Its CRC-32 (zlib's)
// is the same for every rip of a range whose first read landed alike, whatever later reads did,
// because it does not depend on where chunks were cut (the file's CRC does). When the range is
// exactly one track of the disc, the AccurateRip v1 and v2 checksums of that track come with it,
// and the CRC-32 of the part of it the CUETools database takes (platform/ctdb.h).
// The same pass keeps the stream's peak: its largest sample magnitude.
//
// The checksums take the range's length, count x 2352 bytes, from the stream's start: a drive
// whose last read landed early delivers a few frames past the range, and those belong to the
// next track.
#pragma once

#include <cstdint>

#include "platform/accuraterip.h"
#include "platform/ctdb.h"
#include "platform/win16/types.h"

struct ReadChecksums {
  DWORD dwCrc = 0;         // CRC-32 of the bytes taken so far
  DWORD dwBytes = 0;       // the bytes taken so far
  DWORD dwRangeBytes = 0;  // the most they take: the range's count x 2352
  DWORD dwPeak = 0;        // the largest sample magnitude taken so far, 0 to 32768
  BOOL bTrack = FALSE;     // the range is one audio track of the disc: AccurateRip applies
  platform::AccurateRipWindow window;  // the track's samples the AccurateRip sums take
  platform::AccurateRipSums sums;
  platform::CtdbWindow ctdbWindow;  // the track's samples the CUETools database's CRC takes
  DWORD dwCtdbCrc = 0;              // their CRC-32 so far
};

// The checksums of a run over the range [lStart, llEnd) of drive cDrive, none taken yet. Asks the
// drive for its tracks to learn whether the range is one audio track and whether that is the
// disc's first or last audio track, and how long the disc's audio is.
ReadChecksums StartReadChecksums(BYTE cDrive, LONG lStart, std::int64_t llEnd);

// Folds a chunk's new bytes (dwBytes from lpData, a whole number of stereo frames) into *pRead.
void FoldReadChecksums(ReadChecksums* pRead, const BYTE* lpData, DWORD dwBytes);

// Whether the AccurateRip sums are a whole track's: the range is one track and all of it was
// taken.
BOOL HasTrackChecksums(const ReadChecksums& read);
