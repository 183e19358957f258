/*
 * Takes each resource in a constructor and gives it back in the destructor. A failed allocation or
 * table build leaves a guard that says so rather than throwing, so the run has to ask Sectors(),
 * Bytes() or Built() before it goes on.
 */
#include "library/extraction/run_resources.h"

#include "library/device/bridge.h"
#include "library/device/requests.h"
#include "library/extraction/alignment.h"
#include "library/extraction/progress_dialog.h"
#include "library/extraction/resample.h"
#include "library/kelp.h"
#include "platform/win16/windows.h"

namespace {

constexpr WORD MOST_BUFFER_SECTORS = 222;

}  // namespace

ReadBuffer::ReadBuffer() {
  for (WORD n = MOST_BUFFER_SECTORS; n >= 1; --n) {
    const DWORD dwBlock = GlobalDosAlloc(static_cast<DWORD>(n) * RAW_SECTOR_BYTES);
    if (dwBlock == 0) continue;
    // Both blocks are held at once here, so this succeeds only if a request fits beside the
    // buffer; it is then freed to leave that room.
    const DWORD dwRequest = GlobalDosAlloc(READ_LONG_REQUEST_LENGTH);
    if (dwRequest != 0) {
      GlobalDosFree(LOWORD(dwRequest));
      dwBlock_ = dwBlock;
      nSectors_ = n;
      return;
    }
    GlobalDosFree(LOWORD(dwBlock));
  }
}

BYTE* ReadBuffer::Bytes() const {
  return dwBlock_ != 0 ? static_cast<BYTE*>(MAKELP(LOWORD(dwBlock_), 0)) : nullptr;
}

void ReadBuffer::Release() {
  if (dwBlock_ != 0) GlobalDosFree(LOWORD(dwBlock_));
  // Cleared so that the destructor, running after an early Release, does not free the block twice.
  dwBlock_ = 0;
  nSectors_ = 0;
}

CarryWindow::CarryWindow() : hBlock_(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, CARRY_WINDOW_BYTES)) {
  if (hBlock_ != 0) lpBytes_ = static_cast<BYTE*>(GlobalLock(hBlock_));
}

CarryWindow::~CarryWindow() {
  if (lpBytes_ != nullptr) GlobalUnlock(hBlock_);
  if (hBlock_ != 0) GlobalFree(hBlock_);
}

RateTables::RateTables() : bBuilt_(BuildRateTables() != FALSE) {}

// Frees even after a failed build, as bBuilt_ is not consulted.
RateTables::~RateTables() { FreeRateTables(); }

ProgressWindow::ProgressWindow()
    : hDlg_(CreateDialog(hKelpInstance, kProgressTemplate, GetTopWindow(0),
                         MakeProcInstance(PROGRESSBAR, hKelpInstance))) {}

ProgressWindow::~ProgressWindow() { DestroyWindow(hDlg_); }
