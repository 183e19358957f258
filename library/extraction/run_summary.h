// How an extraction run ended, told once after it: a line on standard error that names the file
// the run left, the audio its data chunk holds (sectors, 75 a second, and the time it plays), its
// CRC-32 and the checksums of the audio as read, the exact copy when there is one, and the ending, which the console run time also
// turns into the program's exit status.
#pragma once

#include <string>

#include "platform/win16/types.h"

class WavOutput;
struct ReadChecksums;
namespace files {
class ExactCopy;
}

enum : WORD {
  RUN_COMPLETE,      // every sector of the range reached the file
  RUN_EMPTY,         // the range held no sector
  RUN_CANCELLED,     // Cancel, Ctrl-C or a signal that ends the program
  RUN_DEVICE_ERROR,  // wStatus is the failed read's status word
  RUN_LOST,          // synchronisation lost
  RUN_WRITE_ERROR,   // the file did not take a chunk; szReason says why
  RUN_NO_MEMORY,     // no usable buffer, carry window or rate tables: nothing was created
  RUN_NO_FILE,       // the file could not be created; szReason says why
  RUN_UNFINISHED,    // the file could not be finished whole or left at its name; szReason says why
};

struct RunEnd {
  WORD wHow = RUN_COMPLETE;
  LONG lSector = 0;      // the first sector of the range that is not in the file
  WORD wStatus = 0;
  std::string szReason;  // the file's failure, as the host words it
  BOOL bFailedSectorKnown = FALSE;  // a device error: the drive named the sector that failed
  LONG lFailedSector = 0;
};

// Reports the run: lpszFile is the name it was given; pOut the finished file (nullptr when none
// was created); pRead the checksums of the audio as read (nullptr when nothing was read); pCopy
// the exact copy, finished, when one was asked for.
void ReportRunEnd(const RunEnd& end, LPCSTR lpszFile, const WavOutput* pOut, const ReadChecksums* pRead,
                  const files::ExactCopy* pCopy = nullptr);

// "; exact copy song.flac: 1176000 bytes as read" (with where it stands beside the final file
// when it is not at the final name), "; exact copy song.flac left as it was" or "; no exact copy
// song.flac": the part of the summary before the ending. Empty without pCopy.
std::string DescribeExactCopy(const files::ExactCopy* pCopy);

// "; read CRC-32 9c1f00aa", with ", AccurateRip v1 0d1e2f3a v2 4b5c6d7e" when the sums are a
// whole track's: the part of the summary after the file's CRC-32. Empty without pRead, or when
// nothing was read.
std::string DescribeReadChecksums(const ReadChecksums* pRead);
