#include "library/extraction/chunk_loop.h"

#include <optional>

#include "library/device/device_errors.h"
#include "library/device/requests.h"
#include "library/device/transport.h"
#include "library/extraction/alignment.h"
#include "library/extraction/chunk_stages.h"
#include "library/extraction/progress_dialog.h"
#include "library/extraction/read_cd.h"
#include "library/extraction/resample.h"
#include "library/extraction/run_messages.h"
#include "library/extraction/run_record.h"
#include "library/extraction/wav_writer.h"
#include "platform/win16/files.h"
#include "platform/win16/kernel.h"
#include "platform/win16/windows.h"

namespace {

kelp_testing::ProgressObserver pfnProgressObserver = nullptr;

// Serves the dialog's Cancel button and the caller's other windows.
void DrainMessageQueue() {
  MSG msg;
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// Where one chunk's new data lies in the buffer, once it was read and joined.
struct ChunkData {
  std::int16_t nOffset;
  std::int16_t nDisplacement;
};

// A read that failed: the run's ending and the box that tells it, shown once the chunk before
// it is counted.
struct ReadFailure {
  RunEnd end;
  LPCSTR lpszText = nullptr;
  LPCSTR lpszCaption = nullptr;
};

// Reads the chunk of nNew sectors at lPosition, the first one straight to byte 2352, every later
// one through the alignment. A failure is returned in *pFailure.
bool ReadChunk(const ExtractionRange& range, const ReadBuffer& buffer, BYTE* lpCarry, bool bFirst,
               LONG lPosition, WORD nNew, ChunkData* pData, ReadFailure* pFailure) {
  *pData = {0, 0};
  WORD wStatus;
  if (bFirst) {
    wStatus = ReadRawSectors(range.cDrive, lPosition, nNew, MAKELONG(RAW_SECTOR_BYTES, buffer.Segment()));
    if (!(wStatus & STATUS_ERROR)) RefreshCarryWindow(buffer.Bytes(), static_cast<WORD>(nNew + 1), lpCarry);
  } else {
    const AlignResult alignment = AlignChunk(range.cDrive, static_cast<DWORD>(lPosition),
                                             static_cast<WORD>(nNew + 1), buffer.Block(), lpCarry, range.lReadEnd);
    if (alignment.wOutcome == ALIGN_LOST) {
      *pFailure = {{RUN_LOST, lPosition, 0, {}}, "Data synchronization lost .\nTry again.", "Syncronization Fault"};
      return false;
    }
    wStatus = alignment.wOutcome == ALIGN_DEVICE_ERROR ? alignment.wStatus : 0;
    *pData = {alignment.nOffset, alignment.nDisplacement};
  }
  if (wStatus & STATUS_ERROR) {
    // Asked at once: nothing else may reach the drive before.
    pFailure->end = {RUN_DEVICE_ERROR, lPosition, wStatus, {}};
    pFailure->end.bFailedSectorKnown = ReadFailedSector(range.cDrive, &pFailure->end.lFailedSector);
    pFailure->lpszText = DeviceErrorText(wStatus);
    pFailure->lpszCaption = szDeviceErrorCaption;
    return false;
  }
  return true;
}

// The dialog's numbers after a chunk at lPosition: a chunk that is not the range's last shows
// n more than where it began (n, not n - 1: the dialog's own way of counting); the last one
// shows where the range ends, so the dialog ends at 100 %.
void ShowChunkProgress(HWND hDlg, const ExtractionRange& range, WORD n, LONG lPosition, WORD nNew,
                       bool bLast) {
  const DWORD dwAhead = bLast ? nNew : n;
  const DWORD dwRead = static_cast<DWORD>(lPosition) - static_cast<DWORD>(range.lStart) + dwAhead;
  SendProgress(hDlg, IDC_PROGRESS_SECTOR, static_cast<DWORD>(lPosition) + dwAhead);
  SendProgress(hDlg, IDC_PROGRESS_READ, dwRead);
  SendProgress(hDlg, IDC_PROGRESS_DRAW, dwRead * 100u / range.dwCount);
}

// The longest read after which the next chunk is read while this one is written: the dialog's
// numbers come that much later, one frame of the 20 a second it is drawn at.
DWORD dwReadAheadMs = 50;

// A chunk read, joined and converted whose write was started: what counting it needs.
struct ChunkInFlight {
  LONG lPosition;  // where its new sectors begin
  WORD nNew;
  ChunkData data;
  ReadChecksums read;  // the run's checksums with its bytes
  bool bLast;
  DWORD dwBytesBefore = 0;  // the file's data bytes before its write
};

// What a run's chunks share: the range, the buffer's sectors, the dialog and the file.
struct ChunkRun {
  const ExtractionRange& range;
  WORD n;
  HWND hDlg;
  WavOutput& out;
  files::ExactCopy* pCopy;
  ChunkStages& stages;
  ReadStats* pStats;
  ReadChecksums* pRead;
};

// Waits for the chunk's write, then counts it as a run without threads counts every chunk: its
// checksums and statistics, the Cancel button, the dialog's numbers and the message queue.
// Returns the run's ending when it stops here.
std::optional<RunEnd> CountChunk(const ChunkRun& run, const ChunkInFlight& chunk) {
  if (!run.stages.Written()) {
    if (run.stages.CopyFailed()) {
      // The copy holds the chunks before this one, as the checksums do.
      win16::KeepFileError(run.pCopy->Error());
      RunEnd end = StopForFile(RUN_WRITE_ERROR, chunk.lPosition, "write", run.pCopy->Name().c_str());
      end.szReason = run.pCopy->Name() + ": " + end.szReason;  // the summary names which file
      return end;
    }
    // The run stops where the file ends: after the part of this chunk that reached it.
    const auto lArrived = static_cast<LONG>(SectorsHeld(dwDataBytes) - SectorsHeld(chunk.dwBytesBefore));
    return StopForFile(RUN_WRITE_ERROR, chunk.lPosition + lArrived, "write", run.out.Name());
  }
  *run.pRead = chunk.read;
  UpdateStatistics(run.pStats, chunk.data.nOffset, chunk.data.nDisplacement);
  if (bContinue == 0) {
    if (chunk.bLast) return std::nullopt;
    return RunEnd{RUN_CANCELLED, chunk.lPosition + chunk.nNew, 0, {}};
  }
  ShowChunkProgress(run.hDlg, run.range, run.n, chunk.lPosition, chunk.nNew, chunk.bLast);
  DrainMessageQueue();
  return std::nullopt;
}

// Counts the chunk in flight, if any; returns the run's ending when it stops there.
std::optional<RunEnd> CountInFlight(const ChunkRun& run, std::optional<ChunkInFlight>& inFlight) {
  if (!inFlight) return std::nullopt;
  const ChunkInFlight chunk = *inFlight;
  inFlight.reset();
  return CountChunk(run, chunk);
}

}  // namespace

void kelp_testing::ObserveProgress(ProgressObserver pfnObserver) { pfnProgressObserver = pfnObserver; }
void kelp_testing::LimitReadAhead(DWORD dwMs) { dwReadAheadMs = dwMs; }

void SendProgress(HWND hDlg, WORD wCommand, DWORD dwValue) {
  if (pfnProgressObserver != nullptr) pfnProgressObserver(wCommand, dwValue);
  PROGRESSBAR(hDlg, WM_COMMAND, wCommand, static_cast<LONG>(dwValue));
}

// Each chunk is read, joined and converted while the chunk before it is written; only then is
// that one counted (CountChunk). A run that stops ends as it would with each write done before
// the next read: the same box, at the same chunk, the same file; a chunk read meanwhile is
// dropped. After a slow read, or once Cancel was pressed, the chunk is counted before the next
// read, so that the dialog is not a chunk late and nothing more is read.
RunEnd RunChunks(const ExtractionRange& range, const ReadBuffer& buffer, BYTE* lpCarry, HWND hDlg,
                 WavOutput& out, files::ExactCopy* pCopy, ReadStats* pStats, ReadChecksums* pRead) {
  const WORD n = buffer.Sectors();
  ChunkStages stages(out, n, pCopy);
  const ChunkRun run{range, n, hDlg, out, pCopy, stages, pStats, pRead};
  std::optional<ChunkInFlight> inFlight;
  LONG lPosition = range.lStart;
  for (bool bFirst = true; lPosition < range.llEnd; bFirst = false) {
    const std::int64_t llLeft = range.llEnd - lPosition;
    const WORD nNew = llLeft >= n - 1 ? static_cast<WORD>(n - 1) : static_cast<WORD>(llLeft);
    ChunkData data;
    ReadFailure failure;
    const DWORD dwReadStart = GetTickCount();
    if (!ReadChunk(range, buffer, lpCarry, bFirst, lPosition, nNew, &data, &failure)) {
      if (const std::optional<RunEnd> end = CountInFlight(run, inFlight)) return *end;
      ShowStopBox(failure.lpszText, failure.lpszCaption);
      return failure.end;
    }
    const bool bSlowRead = GetTickCount() - dwReadStart >= dwReadAheadMs;
    lPosition += data.nDisplacement;

    BYTE* lpData = buffer.Bytes() + RAW_SECTOR_BYTES + data.nOffset;
    const DWORD dwIn = static_cast<DWORD>(nNew) * RAW_SECTOR_BYTES - static_cast<DWORD>(data.nOffset);
    // The bytes as read, before the conversion changes them; counted once the file has them.
    ChunkInFlight next{lPosition, nNew, data, inFlight ? inFlight->read : *pRead, lPosition + nNew >= range.llEnd};
    const ConvertedChunk converted = stages.Convert(lpData, dwIn, &next.read);
    if (const std::optional<RunEnd> end = CountInFlight(run, inFlight)) return *end;
    next.dwBytesBefore = dwDataBytes;  // every write before this chunk's has ended
    stages.Write(converted);
    inFlight = next;
    if (bSlowRead || bContinue == 0) {
      if (const std::optional<RunEnd> end = CountInFlight(run, inFlight)) return *end;
    }
    lPosition += nNew;
  }
  if (const std::optional<RunEnd> end = CountInFlight(run, inFlight)) return *end;
  return {RUN_COMPLETE, static_cast<LONG>(range.llEnd), 0, {}};
}
