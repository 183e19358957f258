// The device request transport: sends request blocks in conventional memory to the CD-ROM
// driver through the CD-ROM extensions.
#pragma once

#include "common/cdrom_protocol.h"
#include "platform/win16/types.h"

// The status word's bits, as KELP tests them (common/cdrom_protocol.h lays out the requests).
constexpr WORD STATUS_ERROR = cdrom_protocol::kStatusError;
constexpr WORD STATUS_DONE = cdrom_protocol::kStatusDone;
// What a request that could not even be placed in conventional memory returns.
constexpr WORD STATUS_NO_REQUEST_BLOCK =
    STATUS_ERROR | static_cast<WORD>(cdrom_protocol::DriveError::kGeneralFailure);  // "General faliure."
// A raw read that no driver carried out (no CD-ROM extensions: the status stays 0).
constexpr WORD STATUS_NOT_EXECUTED =
    STATUS_ERROR | static_cast<WORD>(cdrom_protocol::DriveError::kNotReady);  // "Drive not ready."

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
