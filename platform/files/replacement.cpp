#include "platform/files/replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace files {
namespace {

constexpr int kMostLinks = 40;  // as the kernel's own limit on a path's links
constexpr char kTemporaryMark[] = ".sondrift-";
constexpr std::size_t kTemporaryLetters = 6;  // mkostemp's XXXXXX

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

// 0 when the file may be replaced: it does not exist (*pExists false), or it is a regular file
// this process may write (*pExisting its status). Otherwise the reason.
int CheckReplaceable(const std::string& name, struct stat* pExisting, bool* pExists) {
  struct stat& st = *pExisting;
  *pExists = false;
  if (::stat(name.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  *pExists = true;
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
  struct stat existing {};
  bool exists = false;
  const int refused = CheckReplaceable(final_, &existing, &exists);
  existed_ = exists;
  otherNames_ = exists && existing.st_nlink > 1;
  if ((error_ = refused) != 0) return;
  std::string pattern = final_ + kTemporaryMark + std::string(kTemporaryLetters, 'X');
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    // A file there that a folder without write permission keeps could only be rewritten in place.
    error_ = errno == EACCES && exists ? kErrorFolderTakesNoFile : errno;
    return;
  }
  temporary_ = pattern;
  fd_ = fd;
  if (!exists) {
    // mkostemp makes the file private; the file gets what creating it would have given it.
    ::fchmod(fd_, 0666 & ~CurrentUmask());
    return;
  }
  // The earlier file's owner and group where this process may give them (root may; another user
  // keeps a group of theirs), then its permissions (a change of owner clears set-id bits).
  if (::fchown(fd_, existing.st_uid, existing.st_gid) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), existing.st_gid);
  ::fchmod(fd_, existing.st_mode & 07777);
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

void Replacement::Discard() {
  if (done_ || temporary_.empty()) return;
  Close();
  ::unlink(temporary_.c_str());
  done_ = true;
}

namespace {

// Whether `entry` is NAME.sondrift-XXXXXX for one of `names`, as mkostemp makes it.
bool IsTemporaryOf(const std::string& entry, const std::vector<std::string>& names) {
  const std::size_t mark = entry.size() < kTemporaryLetters ? std::string::npos : entry.rfind(kTemporaryMark);
  if (mark == std::string::npos || entry.size() - mark != std::strlen(kTemporaryMark) + kTemporaryLetters) return false;
  for (std::size_t i = entry.size() - kTemporaryLetters; i < entry.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
  return std::find(names.begin(), names.end(), entry.substr(0, mark)) != names.end();
}

}  // namespace

int RemoveLeftTemporaries(const std::string& folder, const std::vector<std::string>& names) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!IsTemporaryOf(name, names)) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        ::unlinkat(::dirfd(dir), name.c_str(), 0) == 0)
      ++removed;
  }
  ::closedir(dir);
  return removed;
}

platform::Status CheckReplaceable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return platform::Failure{"not a regular file"};
  } else if (errno != ENOENT) {
    return platform::Failure{std::strerror(errno)};
  }
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  if (::stat(folder.c_str(), &st) != 0) return platform::Failure{std::string("its folder: ") + std::strerror(errno)};
  if (!S_ISDIR(st.st_mode)) return platform::Failure{"its folder is not a folder"};
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return platform::Failure{std::string("its folder takes no new file: ") + std::strerror(errno)};
  return platform::Status::Ok();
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
