#include "platform/win16/files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "platform/worker.h"

namespace {

int g_lastError = 0;
LONG g_lWriteBudget = -1;  // test seam; negative: no limit

// Keeps err as the reason and returns HFILE_ERROR.
HFILE Fail(int err) {
  g_lastError = err;
  return HFILE_ERROR;
}

// Writes all of [p, p + lCount) at the current position, continuing after partial writes and
// interruptions; returns 0, or the reason it stopped short.
int WriteThrough(HFILE hFile, const char* p, LONG lCount) {
  LONG lDone = 0;
  while (lDone < lCount) {
    const ssize_t n = ::write(hFile, p + lDone, static_cast<size_t>(lCount - lDone));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    lDone += static_cast<LONG>(n);
  }
  return 0;
}

// Small writes into room reserved for a file (ReserveFileRoom) are gathered and written
// 256 KiB at a time, a write call per chunk of a small buffer being most of such a run; each
// full batch is written on a thread of its own while the next one gathers. A write there cannot
// meet a full disk, and one below the process's file size limit cannot meet that either; any
// write that could meet them is not held, so it fails at the same call, with the same bytes in
// the file, as without holding. Every other call on the file first waits until everything held
// is written. Should writing what was held fail all the same (an I/O error), every later call on
// the file fails with that reason, so that no header is written over bytes that never arrived.
class HeldWrites {
 public:
  static constexpr LONG kBytes = 256 * 1024;
  enum class Outcome { kHeld, kNotHeld, kFailed };

  void Reserve(HFILE hFile, std::int64_t llEnd) {
    WriteOut();
    struct rlimit limit {};
    std::int64_t llLimit = std::numeric_limits<std::int64_t>::max();
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      llLimit = static_cast<std::int64_t>(limit.rlim_cur);
    if (hFile != hFile_) nFailed_ = 0;
    hFile_ = hFile;
    llEnd_ = std::min(llEnd, llLimit);
  }
  // Writes what is held for hFile and holds no more for it. FALSE when the write failed now
  // or before.
  bool Forget(HFILE hFile) {
    if (hFile != hFile_) return true;
    const bool bOk = Settle(hFile);
    hFile_ = HFILE_ERROR;
    nFailed_ = 0;
    return bOk;
  }
  // Writes what is held; FALSE, the reason kept, when that failed for hFile now or before.
  bool Settle(HFILE hFile) {
    WriteOut();
    if (hFile != hFile_ || nFailed_ == 0) return true;
    g_lastError = nFailed_;
    return false;
  }
  // Writes what is held (for hFile_) and waits until it is written.
  bool WriteOut() {
    const bool bStarted = Flush();
    return Drain() && bStarted;
  }
  Outcome Append(HFILE hFile, const char* p, LONG lCount) {
    if (hFile != hFile_ || g_lWriteBudget >= 0 || lCount >= kBytes) return Settle(hFile) ? Outcome::kNotHeld : Outcome::kFailed;
    if (nFailed_ != 0) {
      g_lastError = nFailed_;
      return Outcome::kFailed;
    }
    if (lHeld_ + lCount > kBytes && !Flush()) return Failed();
    if (llStart_ < 0) {
      // A batch under way ends where the file's position will be; else the position is now.
      const off_t pos = llNext_ >= 0 ? llNext_ : ::lseek(hFile, 0, SEEK_CUR);
      if (pos < 0) return Outcome::kNotHeld;
      llStart_ = pos;
    }
    if (llStart_ + lHeld_ + lCount > llEnd_) return WriteOut() ? Outcome::kNotHeld : Failed();
    if (!buffer_) buffer_ = std::make_unique<char[]>(kBytes);
    std::memcpy(buffer_.get() + lHeld_, p, static_cast<size_t>(lCount));
    lHeld_ += lCount;
    return Outcome::kHeld;
  }

 private:
  Outcome Failed() {
    g_lastError = nFailed_;
    return Outcome::kFailed;
  }
  // Starts writing what is held, once the batch before is written. FALSE when that one failed.
  bool Flush() {
    if (!Drain()) {
      lHeld_ = 0;
      llStart_ = -1;
      return false;
    }
    if (lHeld_ == 0) return true;
    if (!writer_) writer_.emplace();
    std::swap(buffer_, writing_);
    llNext_ = llStart_ + lHeld_;
    writer_->Run([this, hFile = hFile_, p = writing_.get(), lCount = lHeld_] {
      nWriteError_ = WriteThrough(hFile, p, lCount);
    });
    bWriting_ = true;
    lHeld_ = 0;
    llStart_ = -1;
    return true;
  }
  // Waits for the batch under way; FALSE when it, or one before, failed.
  bool Drain() {
    if (bWriting_) {
      writer_->Wait();
      bWriting_ = false;
      llNext_ = -1;
      if (nWriteError_ != 0) nFailed_ = std::exchange(nWriteError_, 0);
    }
    return nFailed_ == 0;
  }

  HFILE hFile_ = HFILE_ERROR;
  std::int64_t llEnd_ = 0;     // where the reserved room (or the file size limit) ends
  std::int64_t llStart_ = -1;  // the file position the held bytes start at; -1: none held
  std::int64_t llNext_ = -1;   // where the batch under way ends; -1: none under way
  LONG lHeld_ = 0;
  int nFailed_ = 0;  // the reason writing held bytes failed; 0: it never did
  std::unique_ptr<char[]> buffer_;   // the bytes being gathered
  std::unique_ptr<char[]> writing_;  // the batch under way (or written last)
  bool bWriting_ = false;
  int nWriteError_ = 0;  // the batch's outcome, set on the writer's thread
  std::optional<platform::Worker> writer_;  // last: the first to go, waiting for its batch
};

HeldWrites g_held;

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
  switch (g_held.Append(hFile, p, lCount)) {
    case HeldWrites::Outcome::kHeld: return lCount;
    case HeldWrites::Outcome::kFailed: return HFILE_ERROR;
    case HeldWrites::Outcome::kNotHeld: break;
  }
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
  if (!g_held.Settle(hFile)) return HFILE_ERROR;
  const off_t pos = ::lseek(hFile, lOffset, whence);
  if (pos < 0) return Fail(errno);
  if (pos > std::numeric_limits<LONG>::max()) return Fail(EOVERFLOW);
  return static_cast<LONG>(pos);
}

HFILE _lclose(HFILE hFile) {
  const bool bWritten = g_held.Forget(hFile);
  const int nReason = g_lastError;
  // close() releases the descriptor even when it reports an error; never retry it.
  if (::close(hFile) != 0) return Fail(errno);
  return bWritten ? 0 : Fail(nReason);
}

namespace win16 {
int LastFileError() { return g_lastError; }
std::string LastFileErrorText() { return files::ErrorText(g_lastError); }
void KeepFileError(int err) { g_lastError = err; }
void LimitFileWrites(LONG lBytes) {
  g_held.WriteOut();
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

BOOL ReserveFileRoom(HFILE hFile, std::int64_t llBytes, BOOL bSmallWrites) {
  struct stat st;
  if (llBytes <= 0 || ::fstat(hFile, &st) != 0 || llBytes <= st.st_size) return TRUE;
  if (g_llRoom >= 0 && llBytes - st.st_size > g_llRoom) {
    g_lastError = ENOSPC;
    return FALSE;
  }
  if (!bSmallWrites && InMemory(hFile)) return HasRoom(hFile, llBytes - st.st_size);
  int rc;
  do {
    rc = ::fallocate(hFile, FALLOC_FL_KEEP_SIZE, 0, llBytes);
  } while (rc != 0 && errno == EINTR);
  const int err = rc == 0 ? 0 : errno;
  if (rc == 0) g_held.Reserve(hFile, llBytes);
  if (err != ENOSPC && err != EDQUOT) return TRUE;  // reserved, or not supported here
  TrimFile(hFile);  // a failed reservation may leave part of it
  g_lastError = err;
  return FALSE;
}

BOOL TrimFile(HFILE hFile) {
  if (!g_held.Forget(hFile)) return FALSE;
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
