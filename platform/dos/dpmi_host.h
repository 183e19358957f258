// The DPMI host of this machine, as protected-mode code reaches it: INT 31h.
#pragma once

#include <cstdint>

#include "platform/dos/dpmi.h"

// INT 31h, AX=0300h (simulate real mode interrupt) with BL = vector, BH = flags,
// CX = stackWords and ES:DI = regs, on the machine's interrupt table. Returns the carry flag:
// true when the host refused the call.
bool DpmiSimulateRealModeInterrupt(std::uint8_t vector, std::uint8_t flags,
                                   std::uint16_t stackWords, RCALLSTRUCT* regs);
