#include "library/extraction/chunk_stages.h"

#include <algorithm>
#include <cstring>
#include <span>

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

ChunkStages::ChunkStages(WavOutput& out, WORD n, files::ExactCopy* pCopy) : out_(out), pCopy_(pCopy) {
  // A chunk's data lies in the buffer past its first sector, less a join's offset back: at most
  // all of the buffer.
  const DWORD dwMostOut = OutFrames(DWORD{n} * RAW_SECTOR_BYTES) * 4;
  for (auto& lpOut : lpOut_) lpOut = std::make_unique_for_overwrite<BYTE[]>(dwMostOut);  // every byte is converted before it is written
  if (pCopy_ != nullptr)
    for (auto& lpRead : lpRead_) lpRead = std::make_unique_for_overwrite<BYTE[]>(DWORD{n} * RAW_SECTOR_BYTES);
}

// Into the next 32 kHz buffer: the writer is done with it, since it was written before the chunk
// the writer may have now. The file's CRC is the writer's, taken as the bytes go to the file.
// The chunk as read goes to the copy's buffer of the same turn, which the writer is done with too.
ConvertedChunk ChunkStages::Convert(const BYTE* lpData, DWORD dwIn, ReadChecksums* pRead) {
  BYTE* lpOut = lpOut_[nNextOut_].get();
  BYTE* lpRead = lpRead_[nNextOut_].get();
  nNextOut_ ^= 1;
  if (lpRead != nullptr) std::memcpy(lpRead, lpData, dwIn);
  return {lpOut, ConvertInParts(lpData, dwIn, lpOut, pRead), lpRead, lpRead != nullptr ? dwIn : 0};
}

void ChunkStages::Write(const ConvertedChunk& chunk) {
  writer_.Run([this, chunk] {
    bWritten_ = out_.Append(chunk.lpData, chunk.dwBytes);
    bCopyFailed_ = FALSE;
    if (bWritten_ && pCopy_ != nullptr &&
        !pCopy_->Append(std::span<const std::uint8_t>(chunk.lpRead, chunk.dwReadBytes))) {
      bWritten_ = FALSE;
      bCopyFailed_ = TRUE;
    }
  });
}

BOOL ChunkStages::Written() {
  writer_.Wait();
  return bWritten_;
}
