// Fuzz target: an arbitrary cdrdao TOC, opened as the program opens a disc image, then read.
//
// The input is the TOC's text. It is written as disc.toc next to disc.bin (ten minutes of
// silence, a sparse file) in a temporary folder. TOCs of any shape must be refused with a reason
// or open as a disc whose reads stay inside it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "fuzz/open_image.h"
#include "tests/support/fuzz_target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return sondrift_tests::StartFuzzTarget(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string toc = sondrift_tests::WriteInputBesideSilentBin("disc.toc", data, size);
  OpenAndReadImage(toc);
  return 0;
}
