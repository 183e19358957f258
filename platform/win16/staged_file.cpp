#include "platform/win16/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/win16/files.h"

namespace win16 {
namespace {

constexpr int kMostLinks = 40;  // as the kernel's own limit on a path's links

// The name a chain of symbolic links at `name` ends in (`name` itself when it is no link); a
// link's relative target counts from the link's folder. Empty, with errno ELOOP, for a loop.
std::string FollowLinks(std::string name) {
  for (int hops = 0; hops < kMostLinks; ++hops) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(name.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return name;  // changed meanwhile
    const std::string to(target.data(), static_cast<std::size_t>(n));
    const std::size_t slash = name.rfind('/');
    name = (to.front() == '/' || slash == std::string::npos) ? to : name.substr(0, slash + 1) + to;
  }
  errno = ELOOP;
  return {};
}

// 0 when the file may be replaced: it does not exist, or it is a regular file this process may
// write. Otherwise the reason.
int CheckReplaceable(const std::string& name, mode_t* pMode, bool* pExists) {
  struct stat st;
  *pExists = false;
  if (::stat(name.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  *pExists = true;
  *pMode = st.st_mode & 07777;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (S_ISFIFO(st.st_mode)) return FILE_ERROR_FIFO;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return FILE_ERROR_DEVICE;
  if (!S_ISREG(st.st_mode)) return FILE_ERROR_NOT_REGULAR;
  if (::access(name.c_str(), W_OK) != 0) return errno;
  return 0;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

StagedFile::StagedFile(LPCSTR lpszFileName) {
  if (lpszFileName == nullptr || *lpszFileName == '\0') {
    KeepFileError(ENOENT);
    return;
  }
  final_ = FollowLinks(lpszFileName);
  if (final_.empty()) {
    KeepFileError(ELOOP);
    return;
  }
  mode_t mode = 0;
  bool bExists = false;
  if (const int err = CheckReplaceable(final_, &mode, &bExists); err != 0) {
    KeepFileError(err);
    return;
  }
  std::string pattern = final_ + ".sondrift-XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    KeepFileError(errno);
    return;
  }
  temporary_ = pattern;
  if (fd > std::numeric_limits<HFILE>::max()) {
    ::close(fd);
    ::unlink(temporary_.c_str());
    temporary_.clear();
    KeepFileError(EMFILE);
    return;
  }
  // mkostemp makes the file private; the WAV gets what _lcreat would have given it.
  ::fchmod(fd, bExists ? mode : (0666 & ~CurrentUmask()));
  hFile_ = static_cast<HFILE>(fd);
}

StagedFile::~StagedFile() {
  if (!bDone_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

BOOL StagedFile::Commit(BOOL bReplace) {
  if (bDone_ || temporary_.empty()) return FALSE;
  bDone_ = true;
  if (!bReplace && ::access(final_.c_str(), F_OK) == 0) {
    ::unlink(temporary_.c_str());
    bKept_ = true;
    return TRUE;
  }
  if (::rename(temporary_.c_str(), final_.c_str()) != 0) {
    KeepFileError(errno);
    ::unlink(temporary_.c_str());
    return FALSE;
  }
  return TRUE;
}

}  // namespace win16
