// READCD: one whole extraction run, from buffer sizing to the finished WAV file.
#include <cstdio>
#include <cstdint>

#include "library/device/bridge.h"
#include "library/device/device_errors.h"
#include "library/device/requests.h"
#include "library/extraction/alignment.h"
#include "library/extraction/read_cd.h"
#include "library/extraction/progress_dialog.h"
#include "library/extraction/resample.h"
#include "library/extraction/wav_writer.h"
#include "library/kelp.h"
#include "platform/win16/windows.h"

namespace {

constexpr WORD kMostBufferSectors = 222;
constexpr WORD kFewestBufferSectors = 4;
constexpr DWORD kSectorBytes = 2352;


void ShowStopBox(LPCSTR lpszText, LPCSTR lpszCaption) {
  MessageBox(GetTopWindow(0), lpszText, lpszCaption, MB_ICONHAND);
}

kelp_testing::ProgressObserver pfnProgressObserver = nullptr;

void SendProgress(HWND hDlg, WORD wCommand, DWORD dwValue) {
  if (pfnProgressObserver != nullptr) pfnProgressObserver(wCommand, dwValue);
  PROGRESSBAR(hDlg, WM_COMMAND, wCommand, static_cast<LONG>(dwValue));
}

// Serves the dialog's Cancel button and the caller's other windows.
void DrainMessageQueue() {
  MSG msg;
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// The file's failures name the file and the operating system's reason.
void ShowFileError(LPCSTR lpszVerb, LPCSTR lpszFile) {
  char szText[512];
  std::snprintf(szText, sizeof szText, "Cannot %s %s.\n%s", lpszVerb, lpszFile,
                win16::LastFileErrorText().c_str());
  ShowStopBox(szText, "File error");
}

// The largest conventional-memory block of 222 sectors or fewer: segment << 16 | selector, and
// its size in sectors; 0 sectors when not even one sector could be had.
DWORD AllocateReadBuffer(WORD* pwSectors) {
  for (WORD n = kMostBufferSectors; n >= 1; --n) {
    const DWORD dwBlock = GlobalDosAlloc(n * kSectorBytes);
    if (dwBlock != 0) {
      *pwSectors = n;
      return dwBlock;
    }
  }
  *pwSectors = 0;
  return 0;
}

}  // namespace

void kelp_testing::ObserveProgress(ProgressObserver pfnObserver) { pfnProgressObserver = pfnObserver; }

extern "C" WORD READCD(WORD wDrive, LPCSTR lpszFile, LONG lStart, DWORD dwCount, ReadStats* pStats) {
  const BYTE cDrive = LOBYTE(wDrive);
  pStats->nOffMin = pStats->nOffMax = pStats->nRepMin = pStats->nRepMax = 0;

  WORD n = 0;
  const DWORD dwBuffer = AllocateReadBuffer(&n);
  if (n < kFewestBufferSectors) {
    if (dwBuffer != 0) GlobalDosFree(LOWORD(dwBuffer));
    ShowStopBox("Not enough real memory.\nClose some applications and try again.", "Memory Fault");
    return 0;
  }
  const WORD wSegment = HIWORD(dwBuffer);
  BYTE* lpBuffer = static_cast<BYTE*>(MAKELP(LOWORD(dwBuffer), 0));

  // The run cannot align or convert without its tables and carry window: it stops before it
  // creates anything the user would see, as when memory for the buffer is short.
  const HGLOBAL hCarry = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, CARRY_WINDOW_BYTES);
  BYTE* lpCarry = hCarry != 0 ? static_cast<BYTE*>(GlobalLock(hCarry)) : nullptr;
  if (!BuildRateTables() || lpCarry == nullptr) {
    FreeRateTables();
    if (lpCarry != nullptr) GlobalUnlock(hCarry);
    if (hCarry != 0) GlobalFree(hCarry);
    GlobalDosFree(LOWORD(dwBuffer));
    ShowStopBox("Not enough memory.\nClose some applications and try again.", "Memory Fault");
    return 0;
  }

  bContinue = 1;
  const HWND hDlg = CreateDialog(hKelpInstance, kProgressTemplate, GetTopWindow(0),
                                 MakeProcInstance(PROGRESSBAR, hKelpInstance));
  SendProgress(hDlg, IDC_PROGRESS_MEMORY, n);
  SendProgress(hDlg, IDC_PROGRESS_CLEAR, 0);
  const DWORD dwChunkBytes = static_cast<DWORD>(n - 1) * kSectorBytes;

  WORD wResult = n;
  bool bFileFailed = false;  // one message for a file that fails, not one per call
  const HFILE hFile = _lcreat(lpszFile, ATTR_NORMAL);
  if (hFile == HFILE_ERROR) {
    // Nothing is read for a file that does not exist: the run would only discard the audio.
    ShowFileError("create", lpszFile);
  } else if (!WriteWavHeader(hFile)) {
    bFileFailed = true;
    ShowFileError("write", lpszFile);
  } else {
    DWORD dwPosition = static_cast<DWORD>(lStart);
    const DWORD dwEnd = dwPosition + dwCount;
    while (dwEnd > dwPosition && dwPosition + n - 1 < dwEnd) {
      std::int16_t nOffset = 0;
      std::int16_t nDisplacement = 0;
      if (dwPosition == static_cast<DWORD>(lStart)) {
        const WORD wStatus = ReadRawSectors(cDrive, static_cast<LONG>(dwPosition), n - 1,
                                            MAKELONG(kSectorBytes, wSegment));
        if (wStatus & 0x8000) {
          ShowStopBox(DeviceErrorText(wStatus), szDeviceErrorCaption);
          break;
        }
        RefreshCarryWindow(lpBuffer, n, lpCarry);
      } else {
        const AlignResult alignment = AlignChunk(cDrive, dwPosition, n, dwBuffer, lpCarry);
        if (alignment.wOutcome == ALIGN_DEVICE_ERROR) {
          ShowStopBox(DeviceErrorText(alignment.wStatus), szDeviceErrorCaption);
          break;
        }
        if (alignment.wOutcome == ALIGN_LOST) {
          wResult = 0;
          ShowStopBox("Data synchronization lost .\nTry again.", "Syncronization Fault");
          break;
        }
        nOffset = alignment.nOffset;
        nDisplacement = alignment.nDisplacement;
      }
      dwPosition += static_cast<DWORD>(static_cast<LONG>(nDisplacement));

      BYTE* lpData = lpBuffer + kSectorBytes + nOffset;
      const DWORD dwOut = ResampleChunk(lpData, dwChunkBytes - static_cast<DWORD>(nOffset));
      if (!AppendWavData(hFile, lpData, dwOut)) {
        bFileFailed = true;
        ShowFileError("write", lpszFile);
        break;
      }
      UpdateStatistics(pStats, nOffset, nDisplacement);
      if (bContinue == 0) break;

      const DWORD dwRead = dwPosition - static_cast<DWORD>(lStart) + n;
      SendProgress(hDlg, IDC_PROGRESS_SECTOR, dwPosition + n);
      SendProgress(hDlg, IDC_PROGRESS_READ, dwRead);
      SendProgress(hDlg, IDC_PROGRESS_DRAW, dwRead * 100u / dwCount);
      DrainMessageQueue();
      dwPosition += n - 1;
    }
  }

  // The file is finished while the dialog still holds back Ctrl-C and the signals that end the
  // program: an ending asked for during the run comes after the header is true.
  if (hFile != HFILE_ERROR && !FinishWavFile(hFile) && !bFileFailed) ShowFileError("finish", lpszFile);
  DestroyWindow(hDlg);
  GlobalDosFree(LOWORD(dwBuffer));
  GlobalUnlock(hCarry);
  GlobalFree(hCarry);
  FreeRateTables();
  return wResult;
}
