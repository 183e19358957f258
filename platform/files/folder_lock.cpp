#include "platform/files/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace files {
namespace {

// Up to 31 bytes of the file at fd, from its start.
std::string Holder(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  std::string holder(text, n > 0 ? static_cast<std::size_t>(n) : 0);
  const std::size_t end = holder.find_first_not_of("0123456789");
  return holder.substr(0, end);
}

// Whether fd is still the file at path: a run that ended removed it, and a new one made another.
bool StillAt(int fd, const std::string& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

FolderLock::FolderLock(FolderLock&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

FolderLock::~FolderLock() {
  if (fd_ < 0) return;
  // Removed while still held, so that no other run locks a file that is about to go.
  ::unlink(path_.c_str());
  ::close(fd_);
}

platform::Result<FolderLock> FolderLock::Take(const std::string& lockPath) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return platform::Failure{lockPath + ": cannot make the lock file: " + std::strerror(errno)};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return platform::Failure{lockPath + ": the lock file is not a regular file"};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      const std::string holder = error == EWOULDBLOCK ? Holder(fd) : "";
      ::close(fd);
      if (error != EWOULDBLOCK) return platform::Failure{lockPath + ": cannot lock it: " + std::strerror(error)};
      return platform::Failure{"held by " + (holder.empty() ? std::string("a process just starting") : "process " + holder)};
    }
    if (!StillAt(fd, lockPath)) {  // locked a file that another run removed as it ended: again
      ::close(fd);
      continue;
    }
    FolderLock lock(lockPath, fd);
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
      return platform::Failure{lockPath + ": cannot write the lock file: " + std::strerror(errno)};
    return lock;
  }
  return platform::Failure{lockPath + ": cannot take the lock: other runs keep making and removing it"};
}

}  // namespace files
