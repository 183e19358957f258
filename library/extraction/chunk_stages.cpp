#include "library/extraction/chunk_stages.h"

#include <algorithm>

#include "library/extraction/resample.h"

namespace {

// 40 KB of 32 kHz output from 55 KB as read: a part stays in the processor's caches from its
// checksums through its conversion.
constexpr DWORD PART_FRAMES = 32 * kRatePhases;

DWORD OutFrames(DWORD dwIn) { return nSrcFrame == nullptr ? 0 : dwIn / 4 * kRatePhases / kRateCycleFrames; }

// Where the input of the part ending at output frame jEnd ends: where the next part's begins,
// or the chunk's end for the last part.
DWORD InputEnd(DWORD jEnd, DWORD outFrames, DWORD dwIn) {
  return jEnd == outFrames ? dwIn : jEnd / kRatePhases * kRateCycleFrames * 4;
}

// One pass over a chunk's dwIn bytes at lpData, part by part: the bytes as read folded into
// *pRead, then converted to output frame j at lpOut + 4 j. Returns the bytes of 32 kHz frames at
// lpOut.
DWORD ConvertInParts(const BYTE* lpData, DWORD dwIn, BYTE* lpOut, ReadChecksums* pRead) {
  const DWORD outFrames = OutFrames(dwIn);
  DWORD dwFolded = 0;
  for (DWORD j = 0; j < outFrames;) {
    const DWORD jEnd = std::min(outFrames, j + PART_FRAMES);
    const DWORD dwInEnd = InputEnd(jEnd, outFrames, dwIn);
    FoldReadChecksums(pRead, lpData + dwFolded, dwInEnd - dwFolded);
    dwFolded = dwInEnd;
    ResampleChunkPartTo(lpData, dwIn, j, jEnd, lpOut);
    j = jEnd;
  }
  FoldReadChecksums(pRead, lpData + dwFolded, dwIn - dwFolded);  // all of it when nothing converts
  return outFrames * 4;
}

}  // namespace

ChunkStages::ChunkStages(WavOutput& out, WORD n) : out_(out) {
  // A chunk's data lies in the buffer past its first sector, less a join's offset back: at most
  // all of the buffer.
  const DWORD dwMostOut = OutFrames(DWORD{n} * RAW_SECTOR_BYTES) * 4;
  for (auto& lpOut : lpOut_) lpOut = std::make_unique_for_overwrite<BYTE[]>(dwMostOut);  // every byte is converted before it is written
}

// Into the next 32 kHz buffer: the writer is done with it, since it was written before the chunk
// the writer may have now. The file's CRC is the writer's, taken as the bytes go to the file.
ConvertedChunk ChunkStages::Convert(const BYTE* lpData, DWORD dwIn, ReadChecksums* pRead) {
  BYTE* lpOut = lpOut_[nNextOut_].get();
  nNextOut_ ^= 1;
  return {lpOut, ConvertInParts(lpData, dwIn, lpOut, pRead)};
}

void ChunkStages::Write(const ConvertedChunk& chunk) {
  writer_.Run([this, chunk] { bWritten_ = out_.Append(chunk.lpData, chunk.dwBytes); });
}

BOOL ChunkStages::Written() {
  writer_.Wait();
  return bWritten_;
}
