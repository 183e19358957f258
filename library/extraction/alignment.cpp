#include "library/extraction/alignment.h"

#include <cstring>

#include "library/device/requests.h"
#include "library/device/transport.h"
#include "platform/win16/kernel.h"

namespace {

constexpr WORD SEARCH_STEP = 4;
constexpr WORD SEARCH_DISTANCES = 588;  // k = 0, 4, ..., 2348
constexpr std::int16_t MAX_DISPLACEMENT = 4;
// A ladder that ends without a join is climbed again from d = 0, up to this many times in all:
// a drive that slipped on one read puts the next ones where it pleases, and a later round finds
// it back where the chunk continues.
constexpr WORD LADDER_ROUNDS = 4;

// Whether the 128 bytes at lpAt equal the window whose first 8 bytes are qwHead. The head is
// compared as one word first, so that most windows are rejected by a single comparison.
inline bool WindowMatches(const BYTE* lpAt, const BYTE* lpWindow, std::uint64_t qwHead) {
  std::uint64_t qwAt;
  std::memcpy(&qwAt, lpAt, sizeof qwAt);
  return qwAt == qwHead && std::memcmp(lpAt + 8, lpWindow + 8, CARRY_WINDOW_BYTES - 8) == 0;
}

// The displacement after d in the order 0, -1, +1, +2, -2, -3, +3, +4: with bToggle set it
// changes sign, otherwise it grows by one away from zero; then the toggle flips.
std::int16_t StepDisplacement(std::int16_t nDisplacement, bool& bToggle) {
  if (bToggle)
    nDisplacement = static_cast<std::int16_t>(-nDisplacement);
  else
    nDisplacement = static_cast<std::int16_t>(nDisplacement > 0 ? nDisplacement + 1 : nDisplacement - 1);
  bToggle = !bToggle;
  return nDisplacement;
}

// The offset at which an exact drive's read displaced by nDisplacement continues the data before
// it: 0 for d = 0, +2352 for d = -1 (the read began one sector earlier); no other displacement
// puts it within the searchable offsets.
std::int16_t ExactDriveOffset(std::int16_t nDisplacement) {
  if (nDisplacement == 0) return 0;
  if (nDisplacement == -1) return static_cast<std::int16_t>(RAW_SECTOR_BYTES);
  return OFFSET_NOT_FOUND;
}

}  // namespace

std::int16_t FindOverlap(const BYTE* lpBuffer, const BYTE* lpWindow, std::int16_t nDisplacement) {
  std::uint64_t qwHead;
  std::memcpy(&qwHead, lpWindow, sizeof qwHead);
  const BYTE* lpReference = lpBuffer + RAW_SECTOR_BYTES;
  if (const std::int16_t nExact = ExactDriveOffset(nDisplacement);
      nExact != OFFSET_NOT_FOUND && WindowMatches(lpReference + nExact - CARRY_WINDOW_BYTES, lpWindow, qwHead))
    return nExact;
  for (WORD k = 0; k < SEARCH_DISTANCES * SEARCH_STEP; k += SEARCH_STEP) {
    if (WindowMatches(lpReference + k, lpWindow, qwHead))
      return static_cast<std::int16_t>(k + CARRY_WINDOW_BYTES);
    if (WindowMatches(lpReference - k, lpWindow, qwHead))
      return static_cast<std::int16_t>(CARRY_WINDOW_BYTES - k);
  }
  return OFFSET_NOT_FOUND;
}

std::int16_t FindOverlapWithin(const BYTE* lpBuffer, const BYTE* lpWindow, std::int16_t nDisplacement,
                               DWORD dwReadBytes) {
  std::uint64_t qwHead;
  std::memcpy(&qwHead, lpWindow, sizeof qwHead);
  const BYTE* lpReference = lpBuffer + RAW_SECTOR_BYTES;
  if (const std::int16_t nExact = ExactDriveOffset(nDisplacement);
      nExact != OFFSET_NOT_FOUND && DWORD{RAW_SECTOR_BYTES} + static_cast<DWORD>(nExact) <= dwReadBytes &&
      WindowMatches(lpReference + nExact - CARRY_WINDOW_BYTES, lpWindow, qwHead))
    return nExact;
  for (WORD k = 0; k < SEARCH_DISTANCES * SEARCH_STEP; k += SEARCH_STEP) {
    // The earlier window always lies within two sectors; the later one may reach past the read.
    if (DWORD{RAW_SECTOR_BYTES} + k + CARRY_WINDOW_BYTES <= dwReadBytes &&
        WindowMatches(lpReference + k, lpWindow, qwHead))
      return static_cast<std::int16_t>(k + CARRY_WINDOW_BYTES);
    if (WindowMatches(lpReference - k, lpWindow, qwHead))
      return static_cast<std::int16_t>(CARRY_WINDOW_BYTES - k);
  }
  return OFFSET_NOT_FOUND;
}

void RefreshCarryWindow(const BYTE* lpBuffer, WORD nSectors, BYTE* lpWindow) {
  const DWORD dwEnd = static_cast<DWORD>(nSectors) * RAW_SECTOR_BYTES;
  std::memcpy(lpWindow, lpBuffer + (dwEnd - CARRY_WINDOW_BYTES), CARRY_WINDOW_BYTES);
}

AlignResult AlignChunk(BYTE cDrive, DWORD dwPosition, WORD nSectors, DWORD dwBuffer, BYTE* lpWindow,
                       LONG lReadEnd) {
  const BYTE* lpBuffer = static_cast<const BYTE*>(MAKELP(LOWORD(dwBuffer), 0));
  const DWORD dwTransfer = MAKELONG(0, HIWORD(dwBuffer));
  std::int16_t nDisplacement = 0;
  std::int16_t nOffset = OFFSET_NOT_FOUND;
  WORD wStatus = 0;
  const DWORD dwReadBytes = static_cast<DWORD>(nSectors) * RAW_SECTOR_BYTES;
  for (WORD wRound = 0; wRound < LADDER_ROUNDS && nOffset == OFFSET_NOT_FOUND; ++wRound) {
    nDisplacement = 0;
    bool bToggle = true;
    do {
      nDisplacement = StepDisplacement(nDisplacement, bToggle);
      const DWORD dwFirst = dwPosition - 1 + static_cast<DWORD>(static_cast<LONG>(nDisplacement));
      nOffset = OFFSET_NOT_FOUND;
      if (std::int64_t{static_cast<LONG>(dwFirst)} + nSectors > lReadEnd) continue;  // past the lead-out
      wStatus = ReadRawSectors(cDrive, static_cast<LONG>(dwFirst), nSectors, dwTransfer);
      if (wStatus & STATUS_ERROR) return {ALIGN_DEVICE_ERROR, OFFSET_NOT_FOUND, nDisplacement, wStatus};
      nOffset = dwReadBytes >= SEARCH_SPAN_BYTES ? FindOverlap(lpBuffer, lpWindow, nDisplacement)
                                                 : FindOverlapWithin(lpBuffer, lpWindow, nDisplacement, dwReadBytes);
    } while (nOffset == OFFSET_NOT_FOUND && nDisplacement < MAX_DISPLACEMENT);
  }

  RefreshCarryWindow(lpBuffer, nSectors, lpWindow);
  return {nOffset == OFFSET_NOT_FOUND ? ALIGN_LOST : ALIGN_ALIGNED, nOffset, nDisplacement, wStatus};
}

void UpdateStatistics(ReadStats* lpStats, std::int16_t nOffset, std::int16_t nDisplacement) {
  if (nOffset < lpStats->nOffMin) lpStats->nOffMin = nOffset;
  if (nOffset > lpStats->nOffMax) lpStats->nOffMax = nOffset;
  if (nDisplacement < lpStats->nRepMin) lpStats->nRepMin = nDisplacement;
  if (nDisplacement > lpStats->nRepMax) lpStats->nRepMax = nDisplacement;
}
