// Windows 3.1 file calls over the host's files. A failed call returns HFILE_ERROR and keeps the
// host's error number, so a caller can say why (LastFileError).
#pragma once

#include <cstdint>
#include <string>

#include "platform/files/file_error.h"
#include "platform/win16/types.h"

// _lcreat attributes.
constexpr int ATTR_NORMAL = 0;
constexpr int ATTR_READONLY = 1;

// _llseek origins.
constexpr int FILE_BEGIN = 0;
constexpr int FILE_CURRENT = 1;
constexpr int FILE_END = 2;

// Creates lpszFileName for writing, or truncates it to 0 bytes when it exists. Normal attributes
// give a file readable and writable by all, less the process's umask; ATTR_READONLY a file
// without write permission. Returns the handle, positioned at 0, or HFILE_ERROR.
HFILE _lcreat(LPCSTR lpszFileName, int nAttribute);

// Writes lCount bytes from hpBuffer at the current position, continuing after partial writes
// and interruptions. Returns the number of bytes written: lCount, or fewer when the host
// stopped taking bytes (its reason is kept); HFILE_ERROR when nothing could be written or
// lCount is negative. Writing 0 bytes returns 0 and changes nothing.
LONG _hwrite(HFILE hFile, const void* hpBuffer, LONG lCount);

// Moves the position to lOffset from FILE_BEGIN, FILE_CURRENT or FILE_END. Returns the new
// position from the start, or HFILE_ERROR (the position is unchanged then).
LONG _llseek(HFILE hFile, LONG lOffset, int nOrigin);

// Closes the file. Returns 0, or HFILE_ERROR (the handle is released in either case, except
// when it named no open file).
HFILE _lclose(HFILE hFile);

namespace win16 {
// Reasons a file call can fail with beyond the host's error numbers: the name is not a regular
// file (the platform's own, platform/files/file_error.h).
constexpr int FILE_ERROR_FIFO = files::kErrorFifo;
constexpr int FILE_ERROR_DEVICE = files::kErrorDevice;
constexpr int FILE_ERROR_NOT_REGULAR = files::kErrorNotRegular;

// The host error number (or FILE_ERROR_*) of the last file call that failed or wrote short
// (0 before any).
int LastFileError();
// A one-line description of LastFileError, e.g. "No space left on device".
std::string LastFileErrorText();
// Keeps err as the reason of a failed file call (the platform's own file operations).
void KeepFileError(int err);

// Test seam, a disk that fills: from now on files may grow by only lBytes more bytes in all
// (rewriting bytes a file already holds takes no room), then _hwrite stops as a full disk
// does (ENOSPC). A negative lBytes restores normal service.
void LimitFileWrites(LONG lBytes);

// Not of Windows 3.1: reserves room on the disk for hFile to grow to llBytes, its length
// unchanged (the room lies past its end until TrimFile), so that writes up to there need no
// room found while they run. On a file system in memory (tmpfs), which clears every page it
// reserves, its free room is only checked. Returns TRUE, also where the file system reserves
// nothing (nothing is done then); FALSE, with ENOSPC or EDQUOT kept, when the disk has too
// little room (nothing is reserved then).
BOOL ReserveFileRoom(HFILE hFile, std::int64_t llBytes);
// Gives back the room reserved past the file's end. Returns FALSE with the reason kept.
BOOL TrimFile(HFILE hFile);
// Test seam, a small disk: ReserveFileRoom finds only llBytes free. Negative: the real disk.
void LimitFileRoom(std::int64_t llBytes);
}  // namespace win16
