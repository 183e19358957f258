#include "ripper/run_record_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

RunRecordFolder::RunRecordFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sondrift-disc-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    error_ = "cannot make a folder for the run record (" + pattern + "): " + std::strerror(errno);
    return;
  }
  path_ = pattern;
}

RunRecordFolder::~RunRecordFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}
