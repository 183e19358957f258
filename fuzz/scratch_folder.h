// A temporary folder of a fuzz target's own (under $TMPDIR), removed at exit.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sondrift-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// A scratch folder holding disc.bin: ten minutes of silent audio sectors (a sparse file), for
// sheets that name it.
struct SilentBinFolder : ScratchFolder {
  static constexpr std::uintmax_t kBinBytes = 45000ull * 2352;
  SilentBinFolder() {
    std::ofstream(path + "/disc.bin", std::ios::binary).close();
    std::filesystem::resize_file(path + "/disc.bin", kBinBytes);
  }
};
