// Initialisation, the real-mode bridge through the DPMI host, and the CD-ROM extensions'
// installation check.
#include "library/device/bridge.h"

#include "common/cdrom_protocol.h"
#include "library/kelp.h"
#include "platform/dos/dpmi_host.h"
#include "platform/win16/kernel.h"

HINSTANCE hKelpInstance = 0;

extern "C" std::int16_t LIBMAIN(std::uint16_t hInstance, std::uint16_t, std::uint16_t wHeapSize,
                                char*) {
  hKelpInstance = hInstance;
  if (wHeapSize != 0) UnlockSegment(0xFFFF);
  return 1;
}

std::int16_t SIMREALINT(std::uint8_t nInt, RCALLSTRUCT* lpRegs) {
  const bool bCarry = DpmiSimulateRealModeInterrupt(nInt, 0, 0, lpRegs);
  if (lpRegs != nullptr) {
    // CS:IP of the block becomes the returned DX:BX, whatever the host reported.
    lpRegs->wIP = LOWORD(lpRegs->dwEBX);
    lpRegs->wCS = LOWORD(lpRegs->dwEDX);
  }
  return bCarry ? 0 : 1;
}

extern "C" std::uint8_t CHECKMSCDEX(void) {
  RCALLSTRUCT regs{};
  regs.dwEAX = cdrom_protocol::kInstallationCheck;
  SIMREALINT(cdrom_protocol::kMultiplexInterrupt, &regs);
  if (regs.dwEBX == 0) return 0;
  return static_cast<std::uint8_t>('A' + LOBYTE(LOWORD(regs.dwECX)));
}
