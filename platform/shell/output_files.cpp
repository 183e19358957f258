/*
 * Examines, reads and replaces single files through POSIX calls. ReplaceFile puts the whole text
 * in a temporary file and renames it only once writing and closing have succeeded, so a failure
 * before that leaves the old file as it was.
 */
#include "platform/shell/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace shell {

PathKind KindAt(const std::string& path) {
  struct stat st;
  // Only ENOENT counts as absent; after another failure the name may be in use, so it is kOther.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? PathKind::kAbsent : PathKind::kOther;
  return S_ISREG(st.st_mode) ? PathKind::kRegularFile : PathKind::kOther;
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t maxBytes) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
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
    // Checked again because the file can grow after fstat.
    ok = text.size() <= maxBytes;
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return text;
}

bool ReplaceFile(const std::string& path, std::string_view text, std::string& reason) {
  const std::size_t slash = path.rfind('/');
  // In the target's own folder, because rename cannot cross file systems: out/a.txt gives
  // out/.new-XXXXXX.
  std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".new-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    reason = path + ": cannot write it: " + std::strerror(errno);
    return false;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // mkstemp creates the file with mode 0600; with a umask of 022 this makes it 0644.
  int error = ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
  while (error == 0 && !text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : ENOSPC;
    else text.remove_prefix(static_cast<std::size_t>(n));
  }
  // close can report a delayed write error; an earlier error is the one kept.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error == 0) return true;
  reason = path + ": cannot write it: " + std::strerror(error);
  ::unlink(temp.c_str());
  return false;
}

}  // namespace shell
