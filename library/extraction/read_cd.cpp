// READCD: one whole extraction run, from buffer sizing to the finished WAV file.
#include "library/extraction/read_cd.h"

#include <cstdint>
#include <optional>
#include <string>

#include "library/device/device_errors.h"
#include "library/device/requests.h"
#include "library/device/transport.h"
#include "library/extraction/alignment.h"
#include "library/extraction/chunk_loop.h"
#include "library/extraction/chunk_stages.h"
#include "library/extraction/progress_dialog.h"
#include "library/extraction/read_checksums.h"
#include "library/extraction/resample.h"
#include "library/extraction/run_messages.h"
#include "library/extraction/run_record.h"
#include "library/extraction/run_resources.h"
#include "library/extraction/run_summary.h"
#include "library/extraction/wav_output.h"
#include "library/kelp.h"
#include "platform/files/exact_copy.h"
#include "platform/machine.h"
#include "platform/win16/files.h"
#include "platform/win16/windows.h"

namespace {

constexpr WORD FEWEST_BUFFER_SECTORS = 4;

// The lead-out of the session lStart lies in (on most discs the disc's), as a sector, when the
// drive reports it; a driver that knows no sessions gives the disc's.
std::optional<LONG> QueryLeadOut(BYTE cDrive, LONG lStart) {
  if (LONG lLeadOut = 0; ReadSessionLeadOut(cDrive, lStart, &lLeadOut)) return lLeadOut;
  BYTE nFirst = 0, nLast = 0;
  DWORD dwLeadOut = 0;
  const WORD wStatus = static_cast<WORD>(GETDISKINFO(cDrive, &nFirst, &nLast, &dwLeadOut));
  if ((wStatus & STATUS_ERROR) || !(wStatus & STATUS_DONE)) return std::nullopt;
  return RED2SIERRA(dwLeadOut);
}

// The range start + count without 32-bit wrap; a range that starts on the disc ends at its
// session's lead-out at the latest, so a count that runs past the session stops at its last
// sector (an enhanced CD's audio is not read on into the gap before its data session), and no
// displaced re-read asks for that lead-out or beyond.
ExtractionRange RangeOf(BYTE cDrive, LONG lStart, DWORD dwCount) {
  std::int64_t llEnd = std::int64_t{lStart} + dwCount;
  const std::optional<LONG> lLeadOut = QueryLeadOut(cDrive, lStart);
  if (lLeadOut && lStart < *lLeadOut && llEnd > *lLeadOut) llEnd = *lLeadOut;
  return {cDrive, lStart, llEnd, static_cast<DWORD>(llEnd - lStart), lLeadOut.value_or(NO_READ_END)};
}

// The most audio bytes a range can give: its 44.1 kHz frames at 32 kHz (the joins and each
// chunk's own rounding only take frames away).
std::int64_t MostWavBytes(const ExtractionRange& range) {
  const std::int64_t llSectors = range.llEnd > range.lStart ? range.llEnd - range.lStart : 0;
  return llSectors * (RAW_SECTOR_BYTES / 4) * kRatePhases / kRateCycleFrames * 4;
}

// Starts the run's exact copy in *pCopy when the machine's settings ask for one. FALSE, with the
// run's ending in *pEnd (its box shown), when it could not be created.
BOOL StartExactCopy(const ExtractionRange& range, std::optional<files::ExactCopy>* pCopy, RunEnd* pEnd) {
  const std::string& szCopy = platform::TheMachine().settings.exactCopy;
  if (szCopy.empty()) return TRUE;
  pCopy->emplace(szCopy);
  if ((*pCopy)->Created()) return TRUE;
  win16::KeepFileError((*pCopy)->Error());
  *pEnd = StopForFile(RUN_NO_FILE, range.lStart, "create", szCopy.c_str());
  pEnd->szReason = szCopy + ": " + pEnd->szReason;  // the summary names which file
  return FALSE;
}

// Leaves the copy first, so that a copy that could not be finished leaves the WAV as an
// incomplete run's too: both files follow one table of endings. Returns whether the run is
// complete still.
BOOL FinishExactCopy(std::optional<files::ExactCopy>& copy, RunEnd* pEnd) {
  const BOOL bComplete = pEnd->wHow == RUN_COMPLETE ? TRUE : FALSE;
  if (!copy) return bComplete;
  if (copy->Finish(bComplete != FALSE)) return bComplete;
  if (pEnd->wHow != RUN_WRITE_ERROR && pEnd->wHow != RUN_NO_FILE) {
    win16::KeepFileError(copy->Error());
    *pEnd = StopForFile(RUN_UNFINISHED, pEnd->lSector, "finish", copy->Name().c_str());
  }
  return FALSE;
}

WORD StopForMemory(LPCSTR lpszText, LPCSTR lpszFile) {
  ShowStopBox(lpszText, "Memory Fault");
  ReportRunEnd({RUN_NO_MEMORY, 0, 0, {}}, lpszFile, nullptr, nullptr);
  return 0;
}

// The set-up after the buffer, in the run's order (tables, bContinue, dialog, its first two
// commands, carry window, file), and the chunk loop. The guards finish the file before the dialog
// goes, so that an ending held back while the dialog exists comes after the header is true.
WORD RunExtraction(const ExtractionRange& range, const ReadBuffer& buffer, LPCSTR lpszFile, ReadStats* pStats,
                   ReadChecksums* pRead) {
  // The run cannot convert without its tables, nor align without its carry window: it stops
  // before it creates a file, as when memory for the buffer is short.
  const RateTables tables;
  if (!tables.Built()) return StopForMemory("Not enough memory.\nClose some applications and try again.", lpszFile);

  const WORD n = buffer.Sectors();
  bContinue = 1;
  const ProgressWindow dialog;
  SendProgress(dialog.Handle(), IDC_PROGRESS_MEMORY, n);
  SendProgress(dialog.Handle(), IDC_PROGRESS_CLEAR, 0);
  const CarryWindow carry;
  if (carry.Bytes() == nullptr)
    return StopForMemory("Not enough memory.\nClose some applications and try again.", lpszFile);

  WavOutput out(lpszFile);
  PrepareRunRecord(&out, range.lStart);
  RunEnd end;
  std::optional<files::ExactCopy> copy;
  if (!out.Created()) {
    // Nothing is read for a file that does not exist: the run would only discard the audio.
    end = StopForFile(RUN_NO_FILE, range.lStart, "create", lpszFile);
  } else if (!out.Writing()) {
    end = StopForFile(RUN_WRITE_ERROR, range.lStart, "write", lpszFile);
  } else if (!StartExactCopy(range, &copy, &end)) {
    // told there: nothing is read for a copy that does not exist
  } else if (range.llEnd <= range.lStart) {
    end = {RUN_EMPTY, range.lStart, 0, {}};
  } else if (!out.ReserveRoom(MostWavBytes(range))) {
    // A disk too small for the whole range stops the run before its first read.
    const std::string needed =
        " (" + std::to_string(static_cast<std::int64_t>(sizeof(WAVEHEADER)) + MostWavBytes(range)) + " bytes needed)";
    end = StopForFile(RUN_WRITE_ERROR, range.lStart, "write", lpszFile, needed.c_str());
  } else {
    end = RunChunks(range, buffer, carry.Bytes(), dialog.Handle(), out, copy ? &*copy : nullptr, pStats, pRead);
  }
  // One box per run: a file that failed while it took the audio is not told of again.
  const BOOL bComplete = FinishExactCopy(copy, &end);
  if (!out.Finish(bComplete) && end.wHow != RUN_WRITE_ERROR && end.wHow != RUN_NO_FILE && end.wHow != RUN_UNFINISHED)
    end = StopForFile(RUN_UNFINISHED, end.lSector, "finish", lpszFile);
  ReportRunEnd(end, lpszFile, &out, pRead, copy ? &*copy : nullptr);
  return end.wHow == RUN_LOST ? 0 : n;
}

}  // namespace

extern "C" WORD READCD(WORD wDrive, LPCSTR lpszFile, LONG lStart, DWORD dwCount, ReadStats* pStats) {
  const BYTE cDrive = LOBYTE(wDrive);
  pStats->nOffMin = pStats->nOffMax = pStats->nRepMin = pStats->nRepMax = 0;
  // The lead-out and the tracks are asked before the buffer takes the memory their requests need.
  const ExtractionRange range = RangeOf(cDrive, lStart, dwCount);
  ReadChecksums read = StartReadChecksums(cDrive, range.lStart, range.llEnd);

  ReadBuffer buffer;
  if (buffer.Sectors() < FEWEST_BUFFER_SECTORS) {
    buffer.Release();
    return StopForMemory("Not enough real memory.\nClose some applications and try again.", lpszFile);
  }
  return RunExtraction(range, buffer, lpszFile, pStats, &read);
}
