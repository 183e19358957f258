/*
 * Examines, reads and removes names without following a symbolic link in the last component or
 * blocking on a FIFO. RemoveRegularFile relies on KindAt's look at the name, while ReadSmallFile
 * opens first and checks the descriptor, so that its check and its reads concern the same file.
 */
#include "platform/files/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace files {

PathKind KindAt(const std::string& path) {
  struct stat st;
  // Only ENOENT counts as absent; a name below a regular file (ENOTDIR) is kOther.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? PathKind::kAbsent : PathKind::kOther;
  return S_ISREG(st.st_mode) ? PathKind::kRegularFile : PathKind::kOther;
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= maxBytes;
  std::vector<char> buffer(4096);
  while (ok) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    text.append(buffer.data(), static_cast<std::size_t>(n));
    // The file may have grown since fstat, so the limit is checked again after each chunk.
    ok = text.size() <= maxBytes;
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return text;
}

platform::Status RemoveRegularFile(const std::string& path) {
  const PathKind kind = KindAt(path);
  if (kind == PathKind::kAbsent) return platform::Status::Ok();
  if (kind != PathKind::kRegularFile) return platform::Failure{path + ": not a regular file; left as it is"};
  // A file that vanished since the check counts as removed.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return platform::Failure{path + ": cannot remove it: " + std::strerror(errno)};
  return platform::Status::Ok();
}

}  // namespace files
