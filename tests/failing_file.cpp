// A file system that fails where real ones fail late, loaded into the program with LD_PRELOAD:
// write and close are replaced for the program's WAV files (any descriptor whose path
// contains ".wav") and act as the C library's, except as the environment asks:
//   FAILING_FILE_HEADER=1  a write at offset 0 of a file that already holds a header (the final
//                          header's rewrite) fails with EIO
//   FAILING_FILE_CLOSE=1   close closes the file, then reports EIO (as NFS does for data it
//                          could not write back)
// Every other descriptor and call goes to the C library unchanged.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool Asked(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// Whether fd is a regular file whose path names a WAV (or its temporary file).
bool IsWav(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  return std::strstr(path, ".wav") != nullptr;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  if (Asked("FAILING_FILE_HEADER") && IsWav(fd)) {
    struct stat st;
    if (lseek(fd, 0, SEEK_CUR) == 0 && fstat(fd, &st) == 0 && st.st_size >= 44) {
      errno = EIO;
      return -1;
    }
  }
  return real(fd, buffer, count);
}

extern "C" int close(int fd) {
  static auto real = Next<int (*)(int)>("close");
  const bool fail = Asked("FAILING_FILE_CLOSE") && IsWav(fd);
  const int result = real(fd);
  if (fail && result == 0) {
    errno = EIO;
    return -1;
  }
  return result;
}
