/*
 * Prepares the process for a fuzz target and hands each input over as a file, in one folder that
 * later calls share.
 */
#include "tests/support/fuzz_target.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/scratch_folder.h"

namespace sondrift_tests {
namespace {

constexpr std::uintmax_t kSilentBinBytes = 45000ull * 2352;

class SilentBinFolder : public ScratchFolder {
 public:
  SilentBinFolder() : ScratchFolder("sondrift-fuzz") {
    std::ofstream(*this / "disc.bin", std::ios::binary).close();
    // Extending the empty file fills it with zero bytes, which are silent samples; resize_file
    // needs an existing file, hence the stream above.
    std::filesystem::resize_file(*this / "disc.bin", kSilentBinBytes);
  }
};

}  // namespace

int StartFuzzTarget() {
  setenv("SONDRIFT_TERMINAL", "none", 1);
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

std::string WriteInputBesideSilentBin(const std::string& name, const std::uint8_t* data, std::size_t size) {
  static const SilentBinFolder folder;
  const std::string path = (folder / name).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Flushing here brings out a buffered write error before the path is returned.
  if (!out.flush()) std::abort();
  return path;
}

}  // namespace sondrift_tests
