/*
 * Passes a finished request block to the driver by a simulated real-mode interrupt and reads the
 * answer from the block's own status word, which the caller must have cleared.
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
    RCALLSTRUCT regs{};
    regs.dwEAX = cdrom_protocol::kSendDeviceRequest;
    regs.dwECX = static_cast<DWORD>(lDriveNumber);
    regs.wES = HIWORD(dwBlock);
    regs.wDS = HIWORD(dwBlock);
    SIMREALINT(cdrom_protocol::kMultiplexInterrupt, &regs);
    const WORD wStatus = GetWord(lpRequest + cdrom_protocol::request_header::kStatus);
    // The counter is tested after the send, so 3 allows four sends.
    if (!(wStatus & STATUS_ERROR) || nAttempts == 0) return wStatus;
    --nAttempts;
  }
}
