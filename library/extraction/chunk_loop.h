// The chunk loop of an extraction run: reads the range chunk by chunk, joins every chunk after
// the first to the one before (alignment.h), converts it, appends it to the file, keeps
// the statistics, shows the progress and lets the message queue run, until the range is done or
// the run is stopped.
//
// Chunks of n - 1 new sectors are read while that many sectors of the range remain; when 1 to
// n - 2 remain, a last chunk reads just those k sectors (after the overlap sector: k + 1 sectors
// a read) and is joined like any other. The first chunk reads its sectors to buffer byte 2352,
// where every later chunk's new data lies too.
#pragma once

#include <cstdint>

#include "library/extraction/alignment.h"
#include "library/extraction/read_checksums.h"
#include "library/extraction/run_resources.h"
#include "library/extraction/run_summary.h"
#include "library/extraction/wav_output.h"
#include "library/kelp.h"
#include "platform/files/exact_copy.h"
#include "platform/win16/types.h"

struct ExtractionRange {
  BYTE cDrive;
  LONG lStart;         // the first sector
  std::int64_t llEnd;  // one past the last sector, without 32-bit wrap
  DWORD dwCount;       // llEnd - lStart, the count the percentage is taken of
  LONG lReadEnd;       // the disc's lead-out, past which no read is sent (NO_READ_END: unknown)
};

// Runs the loop over `range` with the run's buffer (n = its sectors), carry window, dialog and
// file (and the exact copy, pCopy, when there is one), folding every chunk that reached the file
// into *pRead before it is converted. Returns how it ended; lSector is the first sector of the
// range not in the file.
RunEnd RunChunks(const ExtractionRange& range, const ReadBuffer& buffer, BYTE* lpCarry, HWND hDlg,
                 WavOutput& out, files::ExactCopy* pCopy, ReadStats* pStats, ReadChecksums* pRead);

// Calls PROGRESSBAR with a progress command (and tells the test observer, read_cd.h).
void SendProgress(HWND hDlg, WORD wCommand, DWORD dwValue);
