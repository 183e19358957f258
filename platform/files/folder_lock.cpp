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

constexpr char kHeld[] = "held by ";

// Why what is at `path` cannot be a lock file, or empty when it can (a regular file, or nothing).
std::string NoLockFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  const char* what = S_ISLNK(st.st_mode) ? "is a symbolic link" : S_ISDIR(st.st_mode) ? "is a folder"
                     : S_ISFIFO(st.st_mode) ? "is a FIFO" : "is a device or socket";
  return path + ": " + what + ", and a lock file must be a regular file (move it away; it was left as it is)";
}

// Why the lock file cannot be opened or made: a folder that takes no new file, or the host's reason.
std::string CannotOpen(const std::string& path, int error) {
  if ((error == EACCES || error == EROFS) && ::access(path.c_str(), F_OK) != 0)
    return path + ": cannot make the lock file: the folder takes no new file (" + std::strerror(error) + ")";
  return path + ": cannot open the lock file: " + std::strerror(error);
}

}  // namespace

bool FolderLock::HeldByAnother(const std::string& reason) { return reason.rfind(kHeld, 0) == 0; }

bool FolderLock::ShareWithChildren() {
  const int flags = ::fcntl(fd_, F_GETFD);
  return flags >= 0 && ::fcntl(fd_, F_SETFD, flags & ~FD_CLOEXEC) == 0;
}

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
    // What is no regular file is not opened: opening a device or a FIFO may do more than open it.
    if (std::string refused = NoLockFile(lockPath); !refused.empty()) return platform::Failure{refused};
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
      const int error = errno;
      std::string refused = NoLockFile(lockPath);  // put there meanwhile
      return platform::Failure{refused.empty() ? CannotOpen(lockPath, error) : refused};
    }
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
      return platform::Failure{kHeld + (holder.empty() ? std::string("a process just starting") : "process " + holder)};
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
