// The DPMI host's real-mode call structure and its "simulate real mode interrupt" service
// (INT 31h, AX=0300h), with the real-mode interrupt table whose handlers it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// The register block of DPMI function 0300h: 50 bytes, little-endian, byte for byte as the host
// reads and writes it.
#pragma pack(push, 2)
struct RCALLSTRUCT {
  std::uint32_t dwEDI;
  std::uint32_t dwESI;
  std::uint32_t dwEBP;
  std::uint32_t dwReserved;  // ESP; the host ignores it
  std::uint32_t dwEBX;
  std::uint32_t dwEDX;
  std::uint32_t dwECX;
  std::uint32_t dwEAX;
  std::uint16_t wFlags;
  std::uint16_t wES;
  std::uint16_t wDS;
  std::uint16_t wFS;
  std::uint16_t wGS;
  std::uint16_t wIP;
  std::uint16_t wCS;
  std::uint16_t wSP;
  std::uint16_t wSS;
};
#pragma pack(pop)
static_assert(sizeof(RCALLSTRUCT) == 50);
static_assert(offsetof(RCALLSTRUCT, dwEAX) == 0x1C);
static_assert(offsetof(RCALLSTRUCT, wFlags) == 0x20);
static_assert(offsetof(RCALLSTRUCT, wES) == 0x22);
static_assert(offsetof(RCALLSTRUCT, wIP) == 0x2A);
static_assert(offsetof(RCALLSTRUCT, wSS) == 0x30);

namespace dos {

// A real-mode interrupt handler: runs on the register image and leaves its results there.
using InterruptHandler = std::function<void(RCALLSTRUCT&)>;

class InterruptTable {
 public:
  // Installs (or with an empty handler, removes) the handler of one vector; returns the old one.
  InterruptHandler Install(std::uint8_t vector, InterruptHandler handler);
  // Runs the vector's handler; an empty vector behaves as an IRET: registers unchanged.
  void Raise(std::uint8_t vector, RCALLSTRUCT& regs) const;

 private:
  InterruptHandler handlers_[256];
};

// DPMI function 0300h with BL = vector, BH = flags, CX = words to copy from the protected-mode
// stack and ES:DI = regs. Refuses (returns true: carry set) when regs is null, when BH is not 0
// (only bit 0 is defined and this host resets no interrupt controller), or when stack words are
// asked for without a real-mode stack (SS:SP 0). Otherwise runs the handler and returns false.
bool SimulateRealModeInterrupt(const InterruptTable& table, std::uint8_t vector,
                               std::uint8_t flags, std::uint16_t stackWords, RCALLSTRUCT* regs);

}  // namespace dos
