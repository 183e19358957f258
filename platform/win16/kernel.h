// Windows 3.1 kernel services that KELP calls: conventional memory, segments, modules. Moveable
// global memory (global_memory.h) and files (files.h, staged_file.h) have headers of their own.
#pragma once

#include "platform/win16/types.h"

// Allocates dwBytes of conventional memory (below 1 MiB), zero-filled. Returns the block's
// real-mode segment in the high word and a protected-mode selector for the same bytes in the low
// word, offset 0 in both; 0 when no block of that size can be had (or dwBytes is 0).
DWORD GlobalDosAlloc(DWORD dwBytes);

// Releases a block from GlobalDosAlloc by its selector. Returns 0 on success, the selector when
// it names no block.
WORD GlobalDosFree(WORD wSelector);

// The host address of byte wOffset of the block a selector names; nullptr for an unknown
// selector. The block's bytes are contiguous, so one pointer addresses the whole block, however
// large: this is the platform's huge-pointer arithmetic.
LPVOID MAKELP(WORD wSelector, WORD wOffset);

// Milliseconds since the system started (a steady clock; wraps after 49.7 days).
DWORD GetTickCount();

// Makes a data segment moveable again; wSegment FFFFh names the caller's own. Returns TRUE.
BOOL UnlockSegment(WORD wSegment);
// How many times UnlockSegment has been called: the platform's record, for tests.
int UnlockSegmentCount();

// Registers a loaded module by name (what the loader does before a library's initialisation
// runs) and returns its instance handle. Registering the same name again returns the same handle.
// Its resources are found by that handle.
HINSTANCE RegisterModule(LPCSTR lpszModuleName);
