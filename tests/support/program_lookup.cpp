/*
 * Walks the colon-separated folders in order and returns the first candidate that access says this
 * process may execute, so earlier folders win.
 */
#include "tests/support/program_lookup.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace sondrift_tests {

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (access((folder + "/" + name).c_str(), X_OK) == 0) return folder + "/" + name;
  return "";
}

}  // namespace sondrift_tests
