// Fuzz target: an arbitrary cdrdao TOC, opened as the program opens a disc image, then read.
//
// The input is the TOC's text. It is written as disc.toc next to disc.bin (ten minutes of
// silence, a sparse file) in a temporary folder. TOCs of any shape must be refused with a reason
// or open as a disc whose reads stay inside it; never crash libcdio's TOC reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "fuzz/open_image.h"
#include "tests/support/fuzz_target.h"

// libcdio 2.1 does not free the data file names and streams of a TOC it refuses (a length past
// the end of its file, say); that is libcdio's, not ours, so it is not reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcdio.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) { return sondrift_tests::StartFuzzTarget(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string toc = sondrift_tests::WriteInputBesideSilentBin("disc.toc", data, size);
  OpenAndReadImage(toc);
  return 0;
}
