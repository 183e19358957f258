#include "library/extraction/chunk_loop.h"

#include <algorithm>
#include <span>

#include "library/device/device_errors.h"
#include "library/device/requests.h"
#include "library/device/transport.h"
#include "library/extraction/alignment.h"
#include "library/extraction/progress_dialog.h"
#include "library/extraction/read_cd.h"
#include "library/extraction/resample.h"
#include "library/extraction/run_messages.h"
#include "platform/crc32.h"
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

// Reads the chunk of nNew sectors at lPosition, the first one straight to byte 2352, every later
// one through the alignment. A failure is shown and returned in *pEnd.
bool ReadChunk(const ExtractionRange& range, const ReadBuffer& buffer, BYTE* lpCarry, bool bFirst,
               LONG lPosition, WORD nNew, ChunkData* pData, RunEnd* pEnd) {
  *pData = {0, 0};
  WORD wStatus;
  if (bFirst) {
    wStatus = ReadRawSectors(range.cDrive, lPosition, nNew, MAKELONG(RAW_SECTOR_BYTES, buffer.Segment()));
    if (!(wStatus & STATUS_ERROR)) RefreshCarryWindow(buffer.Bytes(), static_cast<WORD>(nNew + 1), lpCarry);
  } else {
    const AlignResult alignment = AlignChunk(range.cDrive, static_cast<DWORD>(lPosition),
                                             static_cast<WORD>(nNew + 1), buffer.Block(), lpCarry, range.lReadEnd);
    if (alignment.wOutcome == ALIGN_LOST) {
      ShowStopBox("Data synchronization lost .\nTry again.", "Syncronization Fault");
      *pEnd = {RUN_LOST, lPosition, 0, {}};
      return false;
    }
    wStatus = alignment.wOutcome == ALIGN_DEVICE_ERROR ? alignment.wStatus : 0;
    *pData = {alignment.nOffset, alignment.nDisplacement};
  }
  if (wStatus & STATUS_ERROR) {
    // Asked before the box, whose wait lets nothing else reach the drive.
    *pEnd = {RUN_DEVICE_ERROR, lPosition, wStatus, {}};
    pEnd->bFailedSectorKnown = ReadFailedSector(range.cDrive, &pEnd->lFailedSector);
    ShowStopBox(DeviceErrorText(wStatus), szDeviceErrorCaption);
    return false;
  }
  return true;
}

// 40 KB of 32 kHz output from 55 KB as read: a part stays in the processor's caches from its
// checksums through its conversion to its CRC.
constexpr DWORD PART_FRAMES = 32 * kRatePhases;

// One pass over a chunk's dwIn bytes at lpData, part by part: the bytes as read folded into
// *pRead, then converted in place (ResampleChunk's bytes), then folded into the file's CRC-32
// *pdwCrc. Returns the bytes of 32 kHz frames now at lpData.
DWORD ConvertChunk(BYTE* lpData, DWORD dwIn, ReadChecksums* pRead, DWORD* pdwCrc) {
  const DWORD outFrames = nSrcFrame == nullptr ? 0 : dwIn / 4 * kRatePhases / kRateCycleFrames;
  DWORD dwFolded = 0;
  for (DWORD j = 0; j < outFrames;) {
    const DWORD jEnd = std::min(outFrames, j + PART_FRAMES);
    // The bytes as read up to where the next part's input begins (all the rest for the last).
    const DWORD dwInEnd = jEnd == outFrames ? dwIn : jEnd / kRatePhases * kRateCycleFrames * 4;
    FoldReadChecksums(pRead, lpData + dwFolded, dwInEnd - dwFolded);
    dwFolded = dwInEnd;
    ResampleChunkPart(lpData, dwIn, j, jEnd);  // changes no byte of a later part's input
    *pdwCrc = platform::UpdateCrc32(*pdwCrc, std::span<const BYTE>(lpData + 4 * j, 4 * (jEnd - j)));
    j = jEnd;
  }
  FoldReadChecksums(pRead, lpData + dwFolded, dwIn - dwFolded);  // all of it when nothing converts
  return outFrames * 4;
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

}  // namespace

void kelp_testing::ObserveProgress(ProgressObserver pfnObserver) { pfnProgressObserver = pfnObserver; }

void SendProgress(HWND hDlg, WORD wCommand, DWORD dwValue) {
  if (pfnProgressObserver != nullptr) pfnProgressObserver(wCommand, dwValue);
  PROGRESSBAR(hDlg, WM_COMMAND, wCommand, static_cast<LONG>(dwValue));
}

RunEnd RunChunks(const ExtractionRange& range, const ReadBuffer& buffer, BYTE* lpCarry, HWND hDlg,
                 WavOutput& out, ReadStats* pStats, ReadChecksums* pRead) {
  const WORD n = buffer.Sectors();
  LONG lPosition = range.lStart;
  RunEnd end;
  for (bool bFirst = true; lPosition < range.llEnd; bFirst = false) {
    const std::int64_t llLeft = range.llEnd - lPosition;
    const WORD nNew = llLeft >= n - 1 ? static_cast<WORD>(n - 1) : static_cast<WORD>(llLeft);
    ChunkData chunk;
    if (!ReadChunk(range, buffer, lpCarry, bFirst, lPosition, nNew, &chunk, &end)) return end;
    lPosition += chunk.nDisplacement;

    BYTE* lpData = buffer.Bytes() + RAW_SECTOR_BYTES + chunk.nOffset;
    const DWORD dwIn = static_cast<DWORD>(nNew) * RAW_SECTOR_BYTES - static_cast<DWORD>(chunk.nOffset);
    // The bytes as read, before the conversion changes them; counted once the file has them.
    ReadChecksums read = *pRead;
    DWORD dwCrc = out.Crc32();
    const DWORD dwOut = ConvertChunk(lpData, dwIn, &read, &dwCrc);
    if (!out.Append(lpData, dwOut, dwCrc)) return StopForFile(RUN_WRITE_ERROR, lPosition, "write", out.Name());
    *pRead = read;
    UpdateStatistics(pStats, chunk.nOffset, chunk.nDisplacement);
    const bool bLast = lPosition + nNew >= range.llEnd;
    if (bContinue == 0) {
      if (bLast) break;
      return {RUN_CANCELLED, lPosition + nNew, 0, {}};
    }
    ShowChunkProgress(hDlg, range, n, lPosition, nNew, bLast);
    DrainMessageQueue();
    lPosition += nNew;
  }
  return {RUN_COMPLETE, static_cast<LONG>(range.llEnd), 0, {}};
}
