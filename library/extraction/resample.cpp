/*
 * Builds the 320-phase interpolation tables in global memory and runs 44.1 to 32 kHz conversion
 * from them. The tables and the chosen converter are shared file state, so building must come
 * before converting, and freeing must not overlap a conversion. ResampleChunk works out the output
 * length and passes through ResampleChunkPart to ResampleChunkPartTo, where a vector converter
 * does what it can and the plain one finishes.
 */
#include "library/extraction/resample.h"

#include "library/extraction/resample_kernels.h"
#include "platform/win16/windows.h"

std::int16_t* nSrcFrame = nullptr;
float* fWeightNext = nullptr;
float* fWeightCur = nullptr;

namespace {

HGLOBAL hWeightNext = 0;
HGLOBAL hWeightCur = 0;
HGLOBAL hSrcFrame = 0;

// The fixed-point copy of the tables the vector converters use, and which converter runs.
FastRateTables g_fast;
enum class Converter { Plain, Sse2, Avx2 };
Converter g_converter = Converter::Plain;

// 1/320 rounded to single precision.
constexpr float c = 0.003125f;

// Takes the handle by reference and zeroes it, so a second release does nothing.
void ReleaseTable(HGLOBAL& hMem, void* pLocked) {
  if (hMem == 0) return;
  if (pLocked != nullptr) GlobalUnlock(hMem);
  GlobalFree(hMem);
  hMem = 0;
}

}  // namespace

void FreeRateTables() {
  ReleaseTable(hWeightNext, fWeightNext);
  ReleaseTable(hWeightCur, fWeightCur);
  ReleaseTable(hSrcFrame, nSrcFrame);
  fWeightNext = nullptr;
  fWeightCur = nullptr;
  nSrcFrame = nullptr;
  // g_fast keeps its old contents; Plain stops them from being used until a later build prepares
  // them again.
  g_converter = Converter::Plain;
}

BOOL BuildRateTables() {
  FreeRateTables();  // one set at a time
  hWeightNext = GlobalAlloc(GMEM_MOVEABLE, kRatePhases * sizeof(float));
  hWeightCur = GlobalAlloc(GMEM_MOVEABLE, kRatePhases * sizeof(float));
  hSrcFrame = GlobalAlloc(GMEM_MOVEABLE, kRatePhases * sizeof(std::int16_t));
  if (hWeightNext != 0 && hWeightCur != 0 && hSrcFrame != 0) {
    fWeightNext = static_cast<float*>(GlobalLock(hWeightNext));
    fWeightCur = static_cast<float*>(GlobalLock(hWeightCur));
    nSrcFrame = static_cast<std::int16_t*>(GlobalLock(hSrcFrame));
  }
  // The pointers were cleared above, so a failed allocation ends here as well as a failed lock.
  if (fWeightNext == nullptr || fWeightCur == nullptr || nSrcFrame == nullptr) {
    FreeRateTables();
    return FALSE;
  }

  // Phase 160 gives p = 220.5: source frame 220 and both weights 0.5.
  for (DWORD i = 0; i < kRatePhases; ++i) {
    const double p = static_cast<double>(i * kRateCycleFrames) * c;  // exact in double
    const auto n = static_cast<std::int16_t>(p);                     // toward zero
    const auto t = static_cast<float>(p);
    nSrcFrame[i] = n;
    fWeightNext[i] = t - static_cast<float>(n);      // exact
    fWeightCur[i] = static_cast<float>(n + 1) - t;   // exact
  }

  // Refused fast tables are no failure: the converter stays Plain.
  if (VectorKernelsBuilt() && PrepareFastRateTables({nSrcFrame, fWeightNext, fWeightCur}, g_fast))
    g_converter = Avx2Supported() ? Converter::Avx2 : Converter::Sse2;
  return TRUE;
}

void ResampleChunkPartTo(const BYTE* samples, DWORD byteCount, DWORD jFirst, DWORD jEnd, BYTE* lpDest) {
  if (nSrcFrame == nullptr || fWeightNext == nullptr || fWeightCur == nullptr || jFirst >= jEnd) return;
  const DWORD frames = byteCount / 4;
  DWORD jDone = jFirst;
  if (g_converter == Converter::Avx2)
    jDone = ResampleFramesAvx2(samples, lpDest, frames, jEnd, g_fast, jFirst);
  else if (g_converter == Converter::Sse2)
    jDone = ResampleFramesSse2(samples, lpDest, frames, jEnd, g_fast, jFirst);
  // The vector converters return the first frame they left. For 1000 input frames (725 out), AVX2
  // stops at 720 and SSE2 at 724.
  ResampleFramesPlain(samples, lpDest, jDone, jEnd, {nSrcFrame, fWeightNext, fWeightCur});
}

void ResampleChunkPart(BYTE* samples, DWORD byteCount, DWORD jFirst, DWORD jEnd) {
  ResampleChunkPartTo(samples, byteCount, jFirst, jEnd, samples);
}

DWORD ResampleChunk(BYTE* samples, DWORD byteCount) {
  if (nSrcFrame == nullptr || fWeightNext == nullptr || fWeightCur == nullptr) return 0;
  // Multiplies before dividing: 1764 bytes are 441 frames, giving 320. Rounding down also keeps
  // the later input frame of the last output inside the chunk.
  const DWORD outFrames = byteCount / 4 * kRatePhases / kRateCycleFrames;  // 32-bit product
  ResampleChunkPart(samples, byteCount, 0, outFrames);
  return outFrames * 4;
}
