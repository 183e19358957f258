// The device request transport: sends request blocks in conventional memory to the CD-ROM
// driver through the CD-ROM extensions.
#pragma once

#include "platform/win16/types.h"

// Offsets and values of the request header every request begins with.
constexpr WORD REQ_LENGTH = 0x00;
constexpr WORD REQ_SUBUNIT = 0x01;
constexpr WORD REQ_COMMAND = 0x02;
constexpr WORD REQ_STATUS = 0x03;
constexpr WORD REQ_RESERVED = 0x05;

constexpr WORD STATUS_ERROR = 0x8000;
constexpr WORD STATUS_DONE = 0x0100;
// What a request that could not even be placed in conventional memory returns.
constexpr WORD STATUS_NO_REQUEST_BLOCK = STATUS_ERROR | 12;  // "General faliure."
// A raw read that no driver carried out (no CD-ROM extensions: the status stays 0).
constexpr WORD STATUS_NOT_EXECUTED = STATUS_ERROR | 2;      // "Drive not ready."

// Sends the request in the conventional-memory block dwBlock (GlobalDosAlloc's result: segment
// in the high word, selector in the low) to drive cDrive, again up to three more times while its
// status has bit 15 set. Returns the status word the last send left in the header.
WORD SendDeviceRequest(BYTE cDrive, DWORD dwBlock);

// Reads and writes little-endian fields of a block.
inline WORD GetWord(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
inline DWORD GetDword(const BYTE* p) { return GetWord(p) | static_cast<DWORD>(GetWord(p + 2)) << 16; }
inline void PutWord(BYTE* p, WORD w) {
  p[0] = LOBYTE(w);
  p[1] = HIBYTE(w);
}
inline void PutDword(BYTE* p, DWORD dw) {
  PutWord(p, LOWORD(dw));
  PutWord(p + 2, HIWORD(dw));
}
