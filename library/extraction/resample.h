// Rate conversion of 44.1 kHz stereo frames to 32 kHz by linear interpolation, in place.
// 441 input frames become 320 output frames; three tables of 320 entries hold, for each output
// phase, the earlier input frame within the cycle and the two weights. Weights are single
// precision; each output sample is computed exactly (as in double precision) and truncated
// toward zero. One set of tables exists at a time, from BuildRateTables to FreeRateTables.
#pragma once

#include <cstdint>

#include "platform/win16/types.h"

constexpr DWORD kRatePhases = 320;       // output frames per cycle
constexpr DWORD kRateCycleFrames = 441;  // input frames per cycle

// The tables, while built (nullptr otherwise): each a locked block of moveable global memory.
// nSrcFrame[i] = floor(441 i / 320); fWeightNext[i] weighs input frame nSrcFrame[i] + 1 and
// fWeightCur[i] = 1 - fWeightNext[i] weighs frame nSrcFrame[i].
extern std::int16_t* nSrcFrame;
extern float* fWeightNext;
extern float* fWeightCur;

// Allocates (next-weight, current-weight, index block, in that order), locks and fills the three
// tables, and chooses the fastest exact converter this processor runs. Returns FALSE when a block
// cannot be allocated or locked: then nothing stays allocated and ResampleChunk converts nothing,
// so the run must not start. Call FreeRateTables after either result.
BOOL BuildRateTables();

// Converts the byteCount bytes at samples (whole 4-byte frames; 1 to 3 trailing bytes are
// ignored) in place: output frame j is interpolated at input position 441 j / 320, starting at
// phase 0 on the first frame; input frames after the last output instant are dropped. Returns the
// bytes of 32 kHz frames now at the start of samples: (frames * 320 div 441) * 4, with the product
// in 32 bits, so byteCount must stay below 53,687,092. Returns 0 and leaves the buffer untouched
// when there is no whole output frame or the tables are not built.
DWORD ResampleChunk(BYTE* samples, DWORD byteCount);

// Converts only output frames jFirst to jEnd - 1 of the chunk ResampleChunk(samples, byteCount)
// would convert (jFirst a multiple of kRatePhases; jEnd at most its output frames), giving the
// same bytes there. Converting a chunk's parts in order gives what ResampleChunk gives; a part
// changes no byte below 4 * jFirst and reads no input frame below 441 * jFirst / 320.
void ResampleChunkPart(BYTE* samples, DWORD byteCount, DWORD jFirst, DWORD jEnd);

// The same output frames as ResampleChunkPart(samples, byteCount, jFirst, jEnd), written to
// lpDest instead: output frame j at lpDest + 4 j, so lpDest holds at least 4 * jEnd bytes.
// lpDest is samples (then this is ResampleChunkPart) or a buffer that does not overlap the
// chunk; then the chunk is not changed. Does nothing when the tables are not built.
void ResampleChunkPartTo(const BYTE* samples, DWORD byteCount, DWORD jFirst, DWORD jEnd, BYTE* lpDest);

// Unlocks and frees the tables (next-weight, current-weight, index). Harmless when they are not
// built, also after a failed BuildRateTables.
void FreeRateTables();
