// The extraction run behind READCD (kelp.h): buffer sizing, the chunk loop with alignment,
// conversion and writing, the progress dialog's commands, and the finish that releases
// everything on every path.
#pragma once

#include "platform/win16/types.h"

namespace kelp_testing {
// Test seam: while set, every progress command READCD sends to the dialog is also reported
// here, in order, with its value. nullptr stops it.
using ProgressObserver = void (*)(WORD wCommand, DWORD dwValue);
void ObserveProgress(ProgressObserver pfnObserver);
// Test seam: a chunk whose read took fewer than dwMs milliseconds lets the next chunk be read
// while it is written (default 50); 0 never does, ~0 always does (the reads of a test's disc
// are fast however busy the machine is).
void LimitReadAhead(DWORD dwMs);
}  // namespace kelp_testing
