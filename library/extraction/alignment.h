// Overlap alignment: joins each chunk of an extraction run to the data written before it, at the
// exact byte where the new read continues the old one, so that the drive's imprecise positioning
// leaves neither gaps nor repeated samples.
//
// The read buffer holds n raw sectors (4 <= n <= 222). A later chunk's read starts one sector
// before the chunk position P, so buffer bytes 0..2351 receive the overlap sector. Offsets count
// from the reference point, buffer byte 2352: the chunk's new data begins at byte 2352 + offset
// and runs to the end of the buffer. The carry window is a 128-byte copy of the end of the
// previous read, which with an exact drive are the last 128 bytes of sector P - 1.
#pragma once

#include <cstdint>

#include "library/kelp.h"
#include "platform/win16/types.h"

constexpr WORD RAW_SECTOR_BYTES = 2352;
constexpr WORD CARRY_WINDOW_BYTES = 128;
constexpr std::int16_t OFFSET_NOT_FOUND = -1;

// Searches the read buffer (its protected-mode address) for the 128 bytes of the carry window,
// by exact equality, in a read displaced by nDisplacement sectors. First the place where an exact
// drive puts the window: offset 0 for d = 0, +2352 for d = -1 (no other displacement has one in
// the searchable range); a match there is taken, so that a window that matches in many places
// (digital silence) joins where the drive continued. Otherwise the distances k = 0, 4, ..., 2348
// from the reference point; at each distance first the window starting at byte 2352 + k (offset
// k + 128), then the one starting at byte 2352 - k (offset 128 - k). Returns the offset of the
// first match, a multiple of 4 from -2220 to +2476, or -1. Touches buffer bytes 4 to 4827 only.
std::int16_t FindOverlap(const BYTE* lpBuffer, const BYTE* lpWindow, std::int16_t nDisplacement);

// FindOverlap for a read shorter than the search: only windows that lie wholly within the first
// dwReadBytes bytes of the buffer (the bytes the read delivered) are compared, so that bytes an
// earlier read left behind can never match. dwReadBytes is at least two sectors.
std::int16_t FindOverlapWithin(const BYTE* lpBuffer, const BYTE* lpWindow, std::int16_t nDisplacement,
                               DWORD dwReadBytes);

// The buffer bytes the search can touch: every read of this many bytes or more is searched whole.
constexpr DWORD SEARCH_SPAN_BYTES = 4828;

// Copies buffer bytes nSectors x 2352 - 128 to nSectors x 2352 - 1 into the carry window.
void RefreshCarryWindow(const BYTE* lpBuffer, WORD nSectors, BYTE* lpWindow);

// How an alignment ended.
enum : WORD {
  ALIGN_ALIGNED = 0,       // nOffset and nDisplacement tell where the new data is
  ALIGN_DEVICE_ERROR = 1,  // wStatus is the failed read's status word (bit 15 set)
  ALIGN_LOST = 2,          // no displacement matched; nOffset is -1, nDisplacement +4
};

// lReadEnd of a disc whose lead-out is not known: every read is sent.
constexpr LONG NO_READ_END = 0x7FFFFFFF;

struct AlignResult {
  WORD wOutcome;               // ALIGN_ALIGNED, ALIGN_DEVICE_ERROR or ALIGN_LOST
  std::int16_t nOffset;        // the alignment offset; -1 unless aligned
  std::int16_t nDisplacement;  // d of the last read: 0, -1, +1, +2, -2, -3, +3 or +4
  WORD wStatus;                // the status word of the last read
};

// Reads the chunk at position dwPosition into the read buffer and aligns it against the carry
// window. dwBuffer is the buffer's conventional-memory block as GlobalDosAlloc gave it (segment
// in the high word, selector in the low), at least 4 sectors long (so that it holds every byte
// the search touches); lpWindow the 128-byte carry window. nSectors, the sectors each read takes
// (the overlap sector and the chunk's new ones), is at least 2 and at most the buffer's size;
// a read of fewer than SEARCH_SPAN_BYTES is searched only where it delivered bytes.
// Tries the displacements d = 0, -1, +1, +2, -2, -3, +3, +4 in that order, each a raw read of
// nSectors sectors from dwPosition - 1 + d into the buffer from byte 0, until the window is found.
// A read that would reach lReadEnd (the disc's lead-out) or beyond is not sent: its displacement
// counts as one that did not match, and the search goes on with the next. A ladder that ends
// without a match is tried again from d = 0, against the same carry window, four rounds in all
// (a read that slipped and passed). Aligned: the buffer holds the read that matched and the
// carry window has been refreshed from it. Device error: ends at the first failed read; the
// carry window is unchanged. Lost: after the fourth round's last read, whose end the carry
// window then holds.
AlignResult AlignChunk(BYTE cDrive, DWORD dwPosition, WORD nSectors, DWORD dwBuffer, BYTE* lpWindow,
                       LONG lReadEnd = NO_READ_END);

// The statistics update of one written chunk: widens nOffMin/nOffMax to nOffset and
// nRepMin/nRepMax to nDisplacement (signed 16-bit comparisons).
void UpdateStatistics(ReadStats* lpStats, std::int16_t nOffset, std::int16_t nDisplacement);
