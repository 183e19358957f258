/*
 * Sends a request block through real-mode interrupt 2Fh, passing its segment, then reads the
 * status through its selector.
 */
#include "library/device/transport.h"

#include "library/kelp.h"
#include "platform/dos/dpmi.h"
#include "platform/win16/kernel.h"

WORD SendDeviceRequest(BYTE cDrive, DWORD dwBlock) {
  const LONG lDriveNumber = static_cast<LONG>(cDrive) - 'A';
  const BYTE* lpRequest = static_cast<const BYTE*>(MAKELP(LOWORD(dwBlock), 0));
  int nAttempts = 3;
  for (;;) {
    // Rebuilt for each send, since the call writes registers back; BX stays zero, so ES:BX points
    // at the block's start.
    RCALLSTRUCT regs{};
    regs.dwEAX = 0x00001510;
    regs.dwECX = static_cast<DWORD>(lDriveNumber);
    regs.wES = HIWORD(dwBlock);
    regs.wDS = HIWORD(dwBlock);
    SIMREALINT(0x2F, &regs);
    const WORD wStatus = GetWord(lpRequest + REQ_STATUS);
    if (!(wStatus & STATUS_ERROR) || nAttempts == 0) return wStatus;
    --nAttempts;
  }
}
