// The converters behind ResampleChunk, one straightforward and two vector forms that give the
// same bits. Each reads the chunk's input frames at pIn and writes output frame j at
// pOut + 4 j, in ascending order; pOut is pIn (in place: every input frame a step needs is read
// before the step writes over it) or a buffer that does not overlap the input.
#pragma once

#include <cstdint>

#include "platform/win16/types.h"

struct RateTables {
  const std::int16_t* nSrcFrame;
  const float* fWeightNext;
  const float* fWeightCur;
};

// The weights in fixed point: weight * 2^23 split at bit 9, as 16-bit pairs (current, next)
// for the left and the right sample of each phase, so that one multiply-add of an interleaved
// pair (earlier, later) gives sample * weight exactly, in two parts. wHigh and wLow are in phase
// order. The AVX2 converter's copies hold 16-byte slots of two phases each, in the order its
// 256-bit halves use them (in every eight phases: 0-1, 4-5, 2-3, 6-7). Its weights are scaled
// per group of four phases to the binary places the group needs: at most 16 (most phases),
// sample * weight sums fit 32 bits and cost one multiply-add (at 16 places, as (W, -W) for the
// pair (lighter, heavier) frame; the one group with a phase weighing both frames 1/2 takes
// two) and a cheaper truncation; beyond, they are the split form above.
struct FastRateTables {
  alignas(32) std::int16_t wHigh[320 * 4];
  alignas(32) std::int16_t wLow[320 * 4];
  alignas(32) std::int16_t wHighSlots[320 * 4];
  alignas(32) std::int16_t wLowSlots[320 * 4];
  std::int16_t nSrcFrame[320];
};

// Fills fast from the tables. Returns false when a weight is not a multiple of 2^-23, a pair
// does not sum to 1 exactly or the tables are not those BuildRateTables makes (the AVX2
// converter's scales are planned on those); only the straightforward converter is exact then.
bool PrepareFastRateTables(const RateTables& tables, FastRateTables& fast);

// Converts output frames jFirst to outFrames - 1: for each, one index and two weight lookups,
// four products in double precision and two truncations toward zero.
void ResampleFramesPlain(const BYTE* pIn, BYTE* pOut, DWORD jFirst, DWORD outFrames, const RateTables& tables);

// Convert output frames from jFirst (a multiple of 320, or 0) in whole groups, up to outFrames
// and as far as they can read inside the chunk's frames input frames, and return the output frame
// they stopped at (jFirst when none); the caller finishes the rest with ResampleFramesPlain. The
// AVX2 form runs only where Avx2Supported().
DWORD ResampleFramesSse2(const BYTE* pIn, BYTE* pOut, DWORD frames, DWORD outFrames, const FastRateTables& fast,
                         DWORD jFirst = 0);
DWORD ResampleFramesAvx2(const BYTE* pIn, BYTE* pOut, DWORD frames, DWORD outFrames, const FastRateTables& fast,
                         DWORD jFirst = 0);
bool VectorKernelsBuilt();
bool Avx2Supported();
