// The FLAC copy's encoder (files::MakeFlacEncoder), with the choices a test or a benchmark sets:
// how its stream is cut into pieces and how many threads encode them.
#pragma once

#include <memory>

#include "platform/files/exact_copy.h"
#include "platform/files/flac_segment.h"
#include "platform/result.h"

namespace files {

// The threads that encode a FLAC copy's pieces, for the copies started after it is set: 1 to
// kMostFlacThreads; 0 sets the default, taken from the processors the machine has.
inline constexpr unsigned kMostFlacThreads = 64;
void SetFlacCopyThreads(unsigned threads);
unsigned FlacCopyThreads();
// SONDRIFT_FLAC_THREADS as set: a whole number from 1 to kMostFlacThreads, or 0 when it is unset
// or empty; refused (one line naming the setting) otherwise.
platform::Result<unsigned> FlacThreadsSetting(const char* value);

// A FLAC encoder over `fd` (as MakeFlacEncoder) that cuts the stream by `layout` and encodes it
// on `threads` threads (1 to kMostFlacThreads).
std::unique_ptr<CopyEncoder> MakeFlacEncoder(int fd, const FlacLayout& layout, unsigned threads);

}  // namespace files
