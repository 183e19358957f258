// Fuzz target: an arbitrary NRG image's chunk list and trailer, opened as the program opens a
// disc image, then read.
//
// The input is the end of the image: it is written at byte 1063104 of disc.nrg in a temporary
// folder, after that much sparse (silent) audio, so that the chunk list offsets of the seeds
// point into the input. Damaged chunk lists of any shape must be refused with a reason, never
// crash libcdio's NRG reader or leak.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/open_image.h"
#include "tests/support/fuzz_target.h"
#include "tests/support/scratch_folder.h"

namespace {
constexpr off_t kAudioBytes = 1063104;  // 452 sectors
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return sondrift_tests::StartFuzzTarget(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const sondrift_tests::ScratchFolder folder("sondrift-fuzz");
  const std::string nrg = (folder / "disc.nrg").string();
  const int fd = open(nrg.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror(nrg.c_str());
    std::abort();
  }
  const bool written = ftruncate(fd, kAudioBytes) == 0 &&
                       pwrite(fd, data, size, kAudioBytes) == static_cast<ssize_t>(size);
  if (!written) {
    std::perror(nrg.c_str());
    std::abort();
  }
  close(fd);
  OpenAndReadImage(nrg);
  return 0;
}
