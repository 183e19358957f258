/*
 * Makes a uniquely named folder with mkdtemp and deletes it through Remove, which the destructor
 * and move assignment call. The path is the only state: an empty one means nothing is owned, which
 * is how a move hands the folder over. Remove deletes plainly first, and only on failure opens the
 * folders to their owner and tries again.
 */
#include "tests/support/scratch_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

// Gives the owner every right on `folder` and the folders below it, so that they can be emptied.
void OpenForRemoval(const fs::path& folder) noexcept {
  // Rights are added before listing, which needs them. symlink_status does not follow links, so a
  // link to a folder elsewhere is not entered and its target keeps its permissions.
  std::error_code error;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, error);
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->symlink_status(error).type() == fs::file_type::directory) OpenForRemoval(it->path());
}

}  // namespace

namespace {
const char* TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}
}  // namespace

ScratchFolder::ScratchFolder(std::string_view prefix) : ScratchFolder(prefix, TempFolder()) {}

ScratchFolder::ScratchFolder(std::string_view prefix, const std::filesystem::path& parent) {
  std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the six X in place, so pattern then holds the real path.
  if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() { Remove(); }

ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

ScratchFolder& ScratchFolder::operator=(ScratchFolder&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

void ScratchFolder::Remove() noexcept {
  if (path_.empty()) return;
  std::error_code error;
  if (fs::remove_all(path_, error) == static_cast<std::uintmax_t>(-1) || error) {
    OpenForRemoval(path_);
    fs::remove_all(path_, error);
  }
  path_.clear();
}

}  // namespace sondrift_tests
