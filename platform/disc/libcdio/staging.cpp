/*
 * Owns a temporary folder and the entries made in it. Create makes the folder, Write and Link add
 * to it and record each path, and the destructor unlinks the recorded paths before rmdir, which
 * removes only an empty folder. An empty folder_ marks an object that owns nothing.
 */
#include "platform/disc/libcdio/staging.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/files/private_folder.h"

namespace disc {

platform::Result<StagingFolder> StagingFolder::Create() {
  platform::Result<std::string> folder = files::MakePrivateFolder("sondrift-sheet");
  if (!folder.ok()) return platform::Failure{"cannot make a temporary folder for the sheet: " + folder.error()};
  return StagingFolder(std::move(folder).value());
}

// exchange leaves the source's folder_ empty, so its destructor returns early and the folder is
// removed once, by the new owner.
StagingFolder::StagingFolder(StagingFolder&& other) noexcept
    : folder_(std::exchange(other.folder_, std::string())), entries_(std::move(other.entries_)) {}

StagingFolder::~StagingFolder() {
  if (folder_.empty()) return;
  // For a link this removes the link itself, not the data file it points to.
  for (const std::string& entry : entries_) unlink(entry.c_str());
  rmdir(folder_.c_str());
}

platform::Result<std::string> StagingFolder::Write(const std::string& name, const std::string& text) {
  const std::string path = folder_ + "/" + name;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return platform::Failure{"cannot stage the sheet in " + folder_ + ": " + std::strerror(errno)};
  // Recorded before the text is written, so a file left half written is removed too.
  entries_.push_back(path);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Saved first, because close may change errno.
  const int error = errno;
  close(fd);
  if (done < text.size()) return platform::Failure{"cannot stage the sheet in " + folder_ + ": " + std::strerror(error)};
  return path;
}

platform::Result<std::string> StagingFolder::Link(const std::string& name, const std::string& target) {
  const std::string path = folder_ + "/" + name;
  if (symlink(target.c_str(), path.c_str()) != 0)
    return platform::Failure{"cannot stage the sheet in " + folder_ + ": " + std::strerror(errno)};
  entries_.push_back(path);
  return path;
}

}  // namespace disc
