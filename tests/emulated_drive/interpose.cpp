// The C library calls through which a program reaches a CD-ROM drive, replaced when this library
// is loaded with LD_PRELOAD: at the emulated drive's node, stat reports a block device, open gives
// a descriptor (of /dev/null) that ioctl answers as the drive; every other path and descriptor
// goes to the C library unchanged.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <new>
#include <set>

#include "tests/emulated_drive/drive.h"
#include "tests/emulated_drive/linux_cdrom.h"

namespace {

using emulated_drive::Drive;

// RTLD_NEXT starts the search after this library, so the result is the C library's function and
// not the replacement of the same name, which would call itself without end. Callers keep the
// pointer in a function-local static, so each looks it up once.
template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Never destroyed, as the drive is not: descriptors are closed in exit handlers too.
std::set<int>& DriveDescriptors() {
  alignas(std::set<int>) static unsigned char storage[sizeof(std::set<int>)];
  static std::set<int>& fds = *::new (storage) std::set<int>;
  return fds;
}

// True inside the emulator's own calls, which always go to the C library.
thread_local bool t_inside = false;

// Restores the earlier value instead of clearing the flag, so a nested scope that ends does not
// switch interception back on for the one around it. The flag is per thread: other threads' calls
// are still intercepted meanwhile.
class Inside {
 public:
  Inside() : was_(t_inside) { t_inside = true; }
  ~Inside() { t_inside = was_; }
  Inside(const Inside&) = delete;
  Inside& operator=(const Inside&) = delete;

 private:
  bool was_;
};

// The flag is tested before Drive::Current(), since file calls the drive itself makes can come
// back through these replacements and would recurse. A null path is left for the C library to
// judge.
bool IsNode(const char* path) {
  if (t_inside || !path) return false;
  Inside inside;
  return Drive::Current().IsNode(path);
}

bool IsDriveFd(int fd) { return !t_inside && DriveDescriptors().count(fd) != 0; }

// A template because struct stat and struct stat64 are distinct types with the same field names.
// Fields not set here, such as size and times, stay 0.
template <typename Stat>
int NodeStat(Stat* st) {
  std::memset(st, 0, sizeof *st);
  st->st_mode = S_IFBLK | 0660;
  st->st_rdev = makedev(11, 0);
  st->st_dev = makedev(0, 6);
  st->st_ino = 0x5352;
  st->st_nlink = 1;
  st->st_blksize = 2048;
  return 0;
}

int OpenNode(int flags) {
  Inside inside;
  Drive& drive = Drive::Current();
  // Without O_NONBLOCK the kernel opens a drive for data, which needs a disc.
  if (!(flags & O_NONBLOCK) && !drive.Disc()) {
    drive.Log("open: no medium");
    // Set after the log call, which could overwrite errno.
    errno = ENOMEDIUM;
    return -1;
  }
  static const auto realOpen = Next<int (*)(const char*, int, ...)>("open");
  // /dev/null supplies a real descriptor number, so the kernel gives it to no other open until it
  // is closed. Of the caller's flags only O_CLOEXEC is carried over.
  const int fd = realOpen("/dev/null", O_RDONLY | (flags & O_CLOEXEC));
  if (fd >= 0) DriveDescriptors().insert(fd);
  drive.Log("open");
  return fd;
}

// Reads the variadic argument only when the flags promise one. O_TMPFILE has several bits and
// shares one with O_DIRECTORY, so it is compared whole: a plain O_DIRECTORY open passes no mode.
mode_t ModeArgument(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  if (IsNode(path)) return OpenNode(flags);
  static const auto next = Next<int (*)(const char*, int, ...)>("open");
  return next(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  if (IsNode(path)) return OpenNode(flags);
  static const auto next = Next<int (*)(const char*, int, ...)>("open64");
  return next(path, flags, mode);
}

// Programs built with _FORTIFY_SOURCE can reach open through this glibc entry point, which takes
// no mode.
int __open_2(const char* path, int flags) {
  if (IsNode(path)) return OpenNode(flags);
  static const auto next = Next<int (*)(const char*, int)>("__open_2");
  return next(path, flags);
}

int __open64_2(const char* path, int flags) {
  if (IsNode(path)) return OpenNode(flags);
  static const auto next = Next<int (*)(const char*, int)>("__open64_2");
  return next(path, flags);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  // A path relative to another directory's descriptor goes to the C library, as IsNode sees only
  // the path's text.
  if ((dirfd == AT_FDCWD || path[0] == '/') && IsNode(path)) return OpenNode(flags);
  static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
  return next(dirfd, path, flags, mode);
}

int close(int fd) {
  if (IsDriveFd(fd)) {
    // Forgotten before the real close below, after which the kernel may reuse the number for an
    // unrelated file.
    DriveDescriptors().erase(fd);
    Inside inside;
    Drive::Current().Log("close");
  }
  static const auto next = Next<int (*)(int)>("close");
  return next(fd);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (IsDriveFd(fd)) {
    Inside inside;
    return emulated_drive::CdromIoctl(Drive::Current(), request, arg);
  }
  static const auto next = Next<int (*)(int, unsigned long, ...)>("ioctl");
  return next(fd, request, arg);
}

int stat(const char* path, struct stat* st) {
  if (IsNode(path)) return NodeStat(st);
  static const auto next = Next<int (*)(const char*, struct stat*)>("stat");
  return next(path, st);
}

int lstat(const char* path, struct stat* st) {
  if (IsNode(path)) return NodeStat(st);
  static const auto next = Next<int (*)(const char*, struct stat*)>("lstat");
  return next(path, st);
}

// The descriptor is really /dev/null's, so the C library would report a character device here.
int fstat(int fd, struct stat* st) {
  if (IsDriveFd(fd)) return NodeStat(st);
  static const auto next = Next<int (*)(int, struct stat*)>("fstat");
  return next(fd, st);
}

// Programs built for 64-bit file offsets may call the names ending in 64, so these need replacing
// too.
int stat64(const char* path, struct stat64* st) {
  if (IsNode(path)) return NodeStat(st);
  static const auto next = Next<int (*)(const char*, struct stat64*)>("stat64");
  return next(path, st);
}

int lstat64(const char* path, struct stat64* st) {
  if (IsNode(path)) return NodeStat(st);
  static const auto next = Next<int (*)(const char*, struct stat64*)>("lstat64");
  return next(path, st);
}

int fstat64(int fd, struct stat64* st) {
  if (IsDriveFd(fd)) return NodeStat(st);
  static const auto next = Next<int (*)(int, struct stat64*)>("fstat64");
  return next(fd, st);
}

int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
  if ((dirfd == AT_FDCWD || path[0] == '/') && IsNode(path)) return NodeStat(st);
  static const auto next = Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  return next(dirfd, path, st, flags);
}

// Any mode is granted at the node, write and execute included.
int access(const char* path, int mode) {
  if (IsNode(path)) return 0;
  static const auto next = Next<int (*)(const char*, int)>("access");
  return next(path, mode);
}

}  // extern "C"
