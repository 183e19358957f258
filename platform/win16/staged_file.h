// An output file that replaces its name only when it is done, as a Win16 file handle: a
// files::Replacement (written under a temporary name beside the final name, moved into place by
// Commit; links followed, permissions kept, anything but a regular file refused) whose failures
// are kept as the file calls' reason (LastFileError).
#pragma once

#include <string>

#include "platform/files/replacement.h"
#include "platform/win16/types.h"

namespace win16 {

class StagedFile {
 public:
  // Refuses, with Handle() == HFILE_ERROR and the reason in LastFileError, a name that is a
  // folder, a FIFO, a device or anything else that is not a regular file (without opening it, so
  // that nothing blocks), an existing file that cannot be written, a link loop, and a folder
  // that takes no new file. Otherwise the temporary file is open for writing at offset 0, with
  // the permissions the final file would get from _lcreat (an existing file's own permissions
  // when it is replaced).
  explicit StagedFile(LPCSTR lpszFileName);
  // Removes the temporary file unless it was committed. Closing the handle is the caller's.
  ~StagedFile() = default;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  HFILE Handle() const { return hFile_; }
  // The final name, after following links.
  const std::string& FinalName() const { return file_.FinalName(); }
  // The temporary name, for messages and tests.
  const std::string& TemporaryName() const { return file_.TemporaryName(); }

  // After the handle was closed: moves the temporary file to the final name. With bReplace
  // FALSE an existing file at the final name is kept and the temporary file removed instead.
  // Returns FALSE (LastFileError says why) when the move failed; the temporary file is removed.
  BOOL Commit(BOOL bReplace);
  // Whether Commit kept an existing file (bReplace FALSE).
  bool KeptExisting() const { return file_.KeptExisting(); }

 private:
  files::Replacement file_;
  HFILE hFile_ = HFILE_ERROR;
};

}  // namespace win16
