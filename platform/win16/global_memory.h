// Windows 3.1 global memory: blocks known by 16-bit handles, made addressable by locking.
// A moveable block may change its address whenever it is not locked, so a pointer from
// GlobalLock is valid only until the matching GlobalUnlock; this platform really moves such a
// block on every first lock, so that a caller keeping a stale pointer is caught.
#pragma once

#include <cstddef>

#include "platform/win16/types.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;

// Allocates a block of dwBytes with the GMEM_* flags wFlags. Returns its handle, or 0 when
// dwBytes is 0, the block cannot be had, or the test seam refuses it. Without GMEM_ZEROINIT the
// contents are unspecified (this platform fills them with a non-zero pattern).
HGLOBAL GlobalAlloc(UINT wFlags, DWORD dwBytes);

// Locks a block and returns the address of its first byte, aligned for any scalar or 32-byte
// vector. Each lock increments the block's lock count. nullptr for an unknown handle or when the
// test seam refuses it.
LPVOID GlobalLock(HGLOBAL hMem);

// Decrements the lock count. Returns TRUE while the block is still locked, FALSE once its
// count is 0 (or the handle is unknown, or the block was not locked).
BOOL GlobalUnlock(HGLOBAL hMem);

// Frees an unlocked block. Returns 0 on success; hMem when the handle is unknown or the block is
// still locked (nothing is freed then).
HGLOBAL GlobalFree(HGLOBAL hMem);

namespace win16 {
// Test seam: the next nCalls calls of GlobalAlloc (or GlobalLock) succeed as usual, every later
// one fails, until set again; a negative nCalls restores normal service.
void FailGlobalAllocAfter(int nCalls);
void FailGlobalLockAfter(int nCalls);

// The platform's record, for tests: live blocks, and a block's lock count (-1 if unknown).
std::size_t GlobalBlockCount();
int GlobalLockCount(HGLOBAL hMem);
}  // namespace win16
