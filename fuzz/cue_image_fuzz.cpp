// Fuzz target: an arbitrary CUE sheet, opened as the program opens a disc image, then read:
// the sheet's own layout of the disc, its sessions (REM SESSION) with the lead-out and lead-in
// between them, PREGAP and POSTGAP as silence on the disc, each track's index 0.
//
// The input is the sheet's text, written as disc.cue next to disc.bin (ten minutes of silence, a
// sparse file). Sheets of any shape must be refused with a reason or open as a disc whose reads
// stay inside it.
#include <cstdint>

#include "fuzz/open_image.h"
#include "tests/support/fuzz_target.h"

// libcdio 2.1 keeps a copy of the sheet's name when a sheet does not parse and never frees it
// (cdio_open_cue fails without releasing it); that is libcdio's, not ours, so it is not reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcdio.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) { return sondrift_tests::StartFuzzTarget(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string cue = sondrift_tests::WriteInputBesideSilentBin("disc.cue", data, size);
  OpenAndReadImage(cue);
  return 0;
}
