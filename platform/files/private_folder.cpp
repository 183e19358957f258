#include "platform/files/private_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>

namespace files {

platform::Result<std::string> MakePrivateFolder(std::string_view prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + std::string(prefix) + "-XXXXXX";
  const std::string asked = pattern;
  if (::mkdtemp(pattern.data()) == nullptr) return platform::Failure{asked + ": " + std::strerror(errno)};
  return pattern;
}

}  // namespace files
