#include "platform/win16/files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

int g_lastError = 0;
LONG g_lWriteBudget = -1;  // test seam; negative: no limit

// Keeps err as the reason and returns HFILE_ERROR.
HFILE Fail(int err) {
  g_lastError = err;
  return HFILE_ERROR;
}

}  // namespace

HFILE _lcreat(LPCSTR lpszFileName, int nAttribute) {
  if (lpszFileName == nullptr) return Fail(EFAULT);
  const mode_t mode = (nAttribute & ATTR_READONLY) ? 0444 : 0666;  // open() applies the umask
  int fd;
  do {
    fd = ::open(lpszFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(errno);
  if (fd > std::numeric_limits<HFILE>::max()) {
    ::close(fd);
    return Fail(EMFILE);
  }
  return static_cast<HFILE>(fd);
}

LONG _hwrite(HFILE hFile, const void* hpBuffer, LONG lCount) {
  if (lCount < 0) return Fail(EINVAL);
  const auto* p = static_cast<const char*>(hpBuffer);
  if (lCount == 0) return 0;
  LONG lDone = 0;
  while (lDone < lCount) {
    LONG lAsk = lCount - lDone;
    // The test seam's disk fills as a real one does: bytes over existing ones take no room.
    LONG lInside = 0;
    if (g_lWriteBudget >= 0) {
      struct stat st;
      const off_t pos = ::lseek(hFile, 0, SEEK_CUR);
      if (pos >= 0 && ::fstat(hFile, &st) == 0 && pos < st.st_size)
        lInside = static_cast<LONG>(std::min<off_t>(lAsk, st.st_size - pos));
      if (lAsk - lInside > g_lWriteBudget) {
        if (lInside == 0 && g_lWriteBudget == 0) {
          g_lastError = ENOSPC;
          return lDone > 0 ? lDone : HFILE_ERROR;
        }
        lAsk = lInside + g_lWriteBudget;
      }
    }
    const ssize_t n = ::write(hFile, p + lDone, static_cast<size_t>(lAsk));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      g_lastError = n < 0 ? errno : ENOSPC;
      return lDone > 0 ? lDone : HFILE_ERROR;
    }
    lDone += static_cast<LONG>(n);
    if (g_lWriteBudget >= 0) g_lWriteBudget -= std::max<LONG>(0, static_cast<LONG>(n) - lInside);
  }
  return lDone;
}

LONG _llseek(HFILE hFile, LONG lOffset, int nOrigin) {
  int whence;
  switch (nOrigin) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: return Fail(EINVAL);
  }
  const off_t pos = ::lseek(hFile, lOffset, whence);
  if (pos < 0) return Fail(errno);
  if (pos > std::numeric_limits<LONG>::max()) return Fail(EOVERFLOW);
  return static_cast<LONG>(pos);
}

HFILE _lclose(HFILE hFile) {
  // close() releases the descriptor even when it reports an error; never retry it.
  if (::close(hFile) != 0) return Fail(errno);
  return 0;
}

namespace win16 {
int LastFileError() { return g_lastError; }
std::string LastFileErrorText() { return files::ErrorText(g_lastError); }
void KeepFileError(int err) { g_lastError = err; }
void LimitFileWrites(LONG lBytes) {
  g_lWriteBudget = lBytes < 0 ? -1 : lBytes;
}

namespace {
std::int64_t g_llRoom = -1;  // test seam; negative: the real disk

// Whether hFile lies on a file system in memory, which clears the pages it reserves: reserving
// costs as much as writing there, and gives nothing a write would not.
bool InMemory(HFILE hFile) {
  struct statfs fs {};
  return ::fstatfs(hFile, &fs) == 0 && fs.f_type == TMPFS_MAGIC;
}

// Whether the file system of hFile has llMore bytes free; ENOSPC kept when not.
BOOL HasRoom(HFILE hFile, std::int64_t llMore) {
  struct statvfs vfs {};
  if (::fstatvfs(hFile, &vfs) != 0) return TRUE;  // unknown: the writes will tell
  if (static_cast<std::int64_t>(vfs.f_bavail) >= (llMore + static_cast<std::int64_t>(vfs.f_frsize) - 1) /
                                                     static_cast<std::int64_t>(vfs.f_frsize))
    return TRUE;
  g_lastError = ENOSPC;
  return FALSE;
}
}  // namespace

BOOL ReserveFileRoom(HFILE hFile, std::int64_t llBytes) {
  struct stat st;
  if (llBytes <= 0 || ::fstat(hFile, &st) != 0 || llBytes <= st.st_size) return TRUE;
  if (g_llRoom >= 0 && llBytes - st.st_size > g_llRoom) {
    g_lastError = ENOSPC;
    return FALSE;
  }
  if (InMemory(hFile)) return HasRoom(hFile, llBytes - st.st_size);
  int rc;
  do {
    rc = ::fallocate(hFile, FALLOC_FL_KEEP_SIZE, 0, llBytes);
  } while (rc != 0 && errno == EINTR);
  const int err = rc == 0 ? 0 : errno;
  if (err != ENOSPC && err != EDQUOT) return TRUE;  // reserved, or not supported here
  TrimFile(hFile);  // a failed reservation may leave part of it
  g_lastError = err;
  return FALSE;
}

BOOL TrimFile(HFILE hFile) {
  struct stat st;
  if (::fstat(hFile, &st) != 0 || !S_ISREG(st.st_mode)) return TRUE;
  int rc;
  do {
    rc = ::ftruncate(hFile, st.st_size);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return TRUE;
  g_lastError = errno;
  return FALSE;
}

void LimitFileRoom(std::int64_t llBytes) { g_llRoom = llBytes < 0 ? -1 : llBytes; }
}  // namespace win16
