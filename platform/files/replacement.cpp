#include "platform/files/replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace files {
namespace {

constexpr int kMostLinks = 40;  // as the kernel's own limit on a path's links

// The name a chain of symbolic links at `name` ends in (`name` itself when it is no link); a
// link's relative target counts from the link's folder. Empty for a loop.
std::string FollowLinks(std::string name) {
  for (int hops = 0; hops < kMostLinks; ++hops) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(name.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return name;  // changed meanwhile
    const std::string to(target.data(), static_cast<std::size_t>(n));
    const std::size_t slash = name.rfind('/');
    name = (to.front() == '/' || slash == std::string::npos) ? to : name.substr(0, slash + 1) + to;
  }
  return {};
}

// 0 when the file may be replaced: it does not exist, or it is a regular file this process may
// write. Otherwise the reason.
int CheckReplaceable(const std::string& name, mode_t* pMode, bool* pExists, bool* pSharedOrForeign) {
  struct stat st;
  *pExists = false;
  if (::stat(name.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  *pExists = true;
  *pMode = st.st_mode & 07777;
  *pSharedOrForeign = st.st_nlink > 1 || st.st_uid != ::geteuid();
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (S_ISFIFO(st.st_mode)) return kErrorFifo;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return kErrorDevice;
  if (!S_ISREG(st.st_mode)) return kErrorNotRegular;
  if (::access(name.c_str(), W_OK) != 0) return errno;
  return 0;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

Replacement::Replacement(const std::string& name) {
  if (name.empty()) {
    error_ = ENOENT;
    return;
  }
  final_ = FollowLinks(name);
  if (final_.empty()) {
    error_ = ELOOP;
    return;
  }
  mode_t mode = 0;
  bool exists = false;
  const int refused = CheckReplaceable(final_, &mode, &exists, &sharedOrForeign_);
  existed_ = exists;
  if ((error_ = refused) != 0) return;
  std::string pattern = final_ + ".sondrift-XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  temporary_ = pattern;
  fd_ = fd;
  // mkostemp makes the file private; the file gets what creating it would have given it.
  ::fchmod(fd_, exists ? mode : (0666 & ~CurrentUmask()));
}

Replacement::~Replacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!done_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

int Replacement::ReleaseDescriptor() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool Replacement::Close() {
  if (fd_ < 0) return true;
  const int result = ::close(fd_);
  fd_ = -1;
  if (result == 0) return true;
  error_ = errno;
  return false;
}

bool Replacement::Commit(bool replace) {
  if (done_ || temporary_.empty()) return false;
  done_ = true;
  bool moved = Close();
  if (moved && !replace && ::access(final_.c_str(), F_OK) == 0) {
    ::unlink(temporary_.c_str());
    kept_ = true;
    return true;
  }
  if (moved && ::rename(temporary_.c_str(), final_.c_str()) != 0) {
    error_ = errno;
    moved = false;
  }
  if (!moved) ::unlink(temporary_.c_str());
  return moved;
}

bool Replacement::MoveTo(const std::string& name) {
  if (done_ || temporary_.empty()) return false;
  if (!Close()) return false;
  if (::rename(temporary_.c_str(), name.c_str()) != 0) {
    error_ = errno;
    return false;
  }
  done_ = true;
  return true;
}

namespace {

// Copies every byte of the file `from` over the file `to` from its start and cuts `to` to that
// length; flushes it. 0 or the reason.
int CopyOver(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  const int out = ::open(to.c_str(), O_WRONLY | O_CLOEXEC);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  int error = 0;
  std::vector<char> buffer(1 << 20);
  off_t length = 0;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    for (ssize_t done = 0; done < n && error == 0;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) error = w < 0 ? errno : ENOSPC;
      else done += w;
    }
    if (error != 0) break;
    length += n;
  }
  if (error == 0 && ::ftruncate(out, length) != 0) error = errno;
  if (error == 0 && ::fdatasync(out) != 0 && errno != EINVAL) error = errno;
  if (::close(out) != 0 && error == 0) error = errno;
  ::close(in);
  return error;
}

}  // namespace

bool Replacement::CopyIntoFinal() {
  if (done_ || temporary_.empty()) return false;
  if (!Close()) return false;
  if (const int error = CopyOver(temporary_, final_); error != 0) {
    error_ = error;
    return false;
  }
  ::unlink(temporary_.c_str());
  done_ = true;
  return true;
}

void Replacement::Discard() {
  if (done_ || temporary_.empty()) return;
  Close();
  ::unlink(temporary_.c_str());
  done_ = true;
}

platform::Status ReplaceFile(const std::string& path, std::string_view text) {
  Replacement file(path);
  int error = file.Error();
  while (error == 0 && !text.empty()) {
    const ssize_t n = ::write(file.Descriptor(), text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : ENOSPC;
    else text.remove_prefix(static_cast<std::size_t>(n));
  }
  if (error == 0 && !file.Commit(true)) error = file.Error();
  if (error == 0) return platform::Status::Ok();
  return platform::Failure{path + ": cannot write it: " + ErrorText(error)};
}

}  // namespace files
