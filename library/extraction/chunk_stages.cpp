#include "library/extraction/chunk_stages.h"

#include <algorithm>
#include <span>

#include "library/extraction/resample.h"
#include "platform/crc32.h"

namespace {

// 40 KB of 32 kHz output from 55 KB as read: a part stays in the processor's caches from its
// checksums through its conversion to its CRC.
constexpr DWORD PART_FRAMES = 32 * kRatePhases;

DWORD OutFrames(DWORD dwIn) { return nSrcFrame == nullptr ? 0 : dwIn / 4 * kRatePhases / kRateCycleFrames; }

// Where the input of the part ending at output frame jEnd ends: where the next part's begins,
// or the chunk's end for the last part.
DWORD InputEnd(DWORD jEnd, DWORD outFrames, DWORD dwIn) {
  return jEnd == outFrames ? dwIn : jEnd / kRatePhases * kRateCycleFrames * 4;
}

// One pass over a chunk's dwIn bytes at lpData, part by part: the bytes as read folded into
// *pRead, then converted in place, then folded into the file's CRC-32 *pdwCrc. Returns the bytes
// of 32 kHz frames now at lpData.
DWORD ConvertInPlace(BYTE* lpData, DWORD dwIn, ReadChecksums* pRead, DWORD* pdwCrc) {
  const DWORD outFrames = OutFrames(dwIn);
  DWORD dwFolded = 0;
  for (DWORD j = 0; j < outFrames;) {
    const DWORD jEnd = std::min(outFrames, j + PART_FRAMES);
    const DWORD dwInEnd = InputEnd(jEnd, outFrames, dwIn);
    FoldReadChecksums(pRead, lpData + dwFolded, dwInEnd - dwFolded);
    dwFolded = dwInEnd;
    ResampleChunkPart(lpData, dwIn, j, jEnd);  // changes no byte of a later part's input
    *pdwCrc = platform::UpdateCrc32(*pdwCrc, std::span<const BYTE>(lpData + 4 * j, 4 * (jEnd - j)));
    j = jEnd;
  }
  FoldReadChecksums(pRead, lpData + dwFolded, dwIn - dwFolded);  // all of it when nothing converts
  return outFrames * 4;
}

// The read checksums of a chunk in pieces that stay in the processor's caches.
void FoldInPieces(ReadChecksums* pRead, const BYTE* lpData, DWORD dwIn) {
  constexpr DWORD PIECE_BYTES = PART_FRAMES / kRatePhases * kRateCycleFrames * 4;
  for (DWORD dwDone = 0; dwDone < dwIn; dwDone += PIECE_BYTES)
    FoldReadChecksums(pRead, lpData + dwDone, std::min(PIECE_BYTES, dwIn - dwDone));
}

}  // namespace

ChunkStages::ChunkStages(WavOutput& out, DWORD dwMostIn)
    : out_(out), bPipelined_(dwMostIn >= PIPELINE_BYTES ? TRUE : FALSE), writer_(bPipelined_), hasher_(bPipelined_) {
  if (!bPipelined_) return;
  const DWORD dwMostOut = OutFrames(dwMostIn) * 4;
  for (auto& lpOut : lpOut_) lpOut = std::make_unique<BYTE[]>(dwMostOut);
}

ConvertedChunk ChunkStages::Convert(BYTE* lpData, DWORD dwIn, ReadChecksums* pRead, DWORD* pdwCrc) {
  if (!bPipelined_) return {lpData, ConvertInPlace(lpData, dwIn, pRead, pdwCrc)};
  return ConvertApart(lpData, dwIn, pRead, pdwCrc);
}

// The read checksums on the hasher while this thread converts into the next 32 kHz buffer (the
// writer is done with it: it was written before the chunk the writer has now).
ConvertedChunk ChunkStages::ConvertApart(const BYTE* lpData, DWORD dwIn, ReadChecksums* pRead, DWORD* pdwCrc) {
  hasher_.Run([pRead, lpData, dwIn] { FoldInPieces(pRead, lpData, dwIn); });
  BYTE* lpOut = lpOut_[nNextOut_].get();
  nNextOut_ ^= 1;
  const DWORD outFrames = OutFrames(dwIn);
  for (DWORD j = 0; j < outFrames;) {
    const DWORD jEnd = std::min(outFrames, j + PART_FRAMES);
    ResampleChunkPartTo(lpData, dwIn, j, jEnd, lpOut);
    *pdwCrc = platform::UpdateCrc32(*pdwCrc, std::span<const BYTE>(lpOut + 4 * j, 4 * (jEnd - j)));
    j = jEnd;
  }
  hasher_.Wait();
  return {lpOut, outFrames * 4};
}

void ChunkStages::Write(const ConvertedChunk& chunk, DWORD dwCrc) {
  writer_.Run([this, chunk, dwCrc] { bWritten_ = out_.Append(chunk.lpData, chunk.dwBytes, dwCrc); });
}

BOOL ChunkStages::Written() {
  writer_.Wait();
  return bWritten_;
}
