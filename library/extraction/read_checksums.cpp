/*
 * Keeps running checksums and the peak of a stream of 16-bit stereo audio that arrives in chunks.
 * StartReadChecksums reads the disc's track list once, to set the byte limit and, if the range is
 * exactly one audio track, the windows for the track sums. FoldReadChecksums then advances that
 * state, and HasTrackChecksums tells whether the track sums are complete. Chunks must be folded in
 * stream order, because the byte count so far gives each one its position.
 */
#include "library/extraction/read_checksums.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "library/device/requests.h"
#include "library/device/transport.h"
#include "library/extraction/alignment.h"
#include "library/kelp.h"
#include "platform/crc32.h"

namespace {

constexpr BYTE DATA_TRACK = 0x40;  // control bit of a track that holds data, not audio
constexpr DWORD FRAME_BYTES = 4;

bool Answered(std::int16_t nStatus) {
  const WORD wStatus = static_cast<WORD>(nStatus);
  return (wStatus & STATUS_DONE) && !(wStatus & STATUS_ERROR);
}

// Where one track of the disc starts, and whether it holds audio.
struct TrackPlace {
  LONG lStart;
  BOOL bAudio;
};

// The larger of dwPeak and the largest magnitude among the 16-bit little-endian samples of
// lpData. The smallest and largest values are kept apart, in 16 bits, so that the compiler turns
// the loop into vector instructions (about as fast as the CRC beside it).
DWORD FoldPeak(DWORD dwPeak, const BYTE* lpData, DWORD dwBytes) {
  std::int16_t nLow = 0, nHigh = 0;
  const DWORD dwSamples = dwBytes / 2;
  for (DWORD i = 0; i < dwSamples; ++i) {
    std::uint16_t wSample;
    std::memcpy(&wSample, lpData + 2 * i, sizeof wSample);
    if constexpr (std::endian::native == std::endian::big)
      wSample = static_cast<std::uint16_t>(wSample >> 8 | wSample << 8);
    const auto n = static_cast<std::int16_t>(wSample);
    nLow = n < nLow ? n : nLow;
    nHigh = n > nHigh ? n : nHigh;
  }
  // Widening to int before negating matters: -32768 becomes 32768, which 16 bits cannot hold. Both
  // extremes start at 0, so an empty chunk leaves dwPeak as it was.
  return std::max(dwPeak, static_cast<DWORD>(std::max(int{nHigh}, -int{nLow})));
}

}  // namespace

ReadChecksums StartReadChecksums(BYTE cDrive, LONG lStart, std::int64_t llEnd) {
  ReadChecksums read;
  const std::int64_t llBytes = llEnd > lStart ? (llEnd - lStart) * RAW_SECTOR_BYTES : 0;
  read.dwRangeBytes = static_cast<DWORD>(std::min<std::int64_t>(llBytes, 0xFFFFFFFF));
  BYTE nFirst = 0, nLast = 0;
  DWORD dwLeadOut = 0;
  // Every early return from here on leaves bTrack FALSE but dwRangeBytes set, so the CRC and peak
  // still work without the track sums.
  if (!Answered(GETDISKINFO(cDrive, &nFirst, &nLast, &dwLeadOut)) || nFirst == 0 || nLast < nFirst) return read;

  constexpr int MOST_TRACKS = 99;
  const int nTracks = nLast - nFirst + 1;
  // Keeps the index k within places: byte-sized track numbers could otherwise span up to 255
  // entries.
  if (nTracks > MOST_TRACKS) return read;
  TrackPlace places[MOST_TRACKS];
  int nFirstAudio = -1, nLastAudio = -1, nRange = -1;
  LONG lAudioEnd = 0;
  for (int k = 0; k < nTracks; ++k) {
    DWORD dwStart = 0;
    BYTE bControl = 0;
    if (!Answered(GETTRACKINFO(cDrive, static_cast<BYTE>(nFirst + k), &dwStart, &bControl))) return read;
    places[k] = {RED2SIERRA(dwStart), (bControl & DATA_TRACK) ? FALSE : TRUE};
    if (places[k].bAudio) {
      if (nFirstAudio < 0) nFirstAudio = k;
      nLastAudio = k;
    }
  }
  // Needs a second pass, since a track's end comes from the next track's start and nLastAudio must
  // be final.
  for (int k = 0; k < nTracks; ++k) {
    LONG lEnd = k + 1 < nTracks ? places[k + 1].lStart : RED2SIERRA(dwLeadOut);
    // A track followed by another session ends at its own session's lead-out.
    if (LONG lSessionEnd = 0; ReadSessionLeadOut(cDrive, places[k].lStart, &lSessionEnd) && lSessionEnd < lEnd)
      lEnd = lSessionEnd;
    // Both ends must match, so part of a track or several tracks together leave nRange at -1.
    if (places[k].lStart == lStart && lEnd == llEnd) nRange = k;
    if (k == nLastAudio) lAudioEnd = lEnd;
  }
  if (nRange < 0 || !places[nRange].bAudio) return read;
  read.bTrack = TRUE;
  read.window = platform::AccurateRipWindowOf(read.dwRangeBytes / FRAME_BYTES, nRange == nFirstAudio,
                                              nRange == nLastAudio);
  const std::uint64_t qwDiscSamples =
      lAudioEnd > places[nFirstAudio].lStart ? std::uint64_t(lAudioEnd - places[nFirstAudio].lStart) * 588 : 0;
  read.ctdbWindow = platform::CtdbWindowOf(read.dwRangeBytes / FRAME_BYTES, nRange == nFirstAudio,
                                           nRange == nLastAudio, qwDiscSamples);
  return read;
}

void FoldReadChecksums(ReadChecksums* pRead, const BYTE* lpData, DWORD dwBytes) {
  // With a range of 4704 bytes and 4000 taken, a chunk of 1000 gives 704. dwBytes never passes
  // dwRangeBytes, so the subtraction cannot wrap.
  const DWORD dwTake = std::min(dwBytes, pRead->dwRangeBytes - pRead->dwBytes);
  if (dwTake == 0) return;
  const std::span<const BYTE> bytes(lpData, dwTake);
  pRead->dwCrc = platform::UpdateCrc32(pRead->dwCrc, bytes);
  pRead->dwPeak = FoldPeak(pRead->dwPeak, lpData, dwTake);
  if (pRead->bTrack)
  {
    // Frame positions count from 1 here and from 0 in the next call: after 2352 bytes they are 589
    // and 588.
    platform::UpdateAccurateRip(pRead->sums, bytes, pRead->dwBytes / FRAME_BYTES + 1, pRead->window);
    pRead->dwCtdbCrc = platform::UpdateCtdbCrc(pRead->dwCtdbCrc, bytes, pRead->dwBytes / FRAME_BYTES, pRead->ctdbWindow);
  }
  // Must come last, as the calls above need the position where this chunk starts.
  pRead->dwBytes += dwTake;
}

BOOL HasTrackChecksums(const ReadChecksums& read) {
  return read.bTrack && read.dwBytes == read.dwRangeBytes ? TRUE : FALSE;
}
