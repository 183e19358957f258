// An output file that replaces its name only when it is done: it is written under a temporary
// name in the folder of its final name and moved into place by Commit, so that an existing file
// of that name is never lost to a run that fails, and two writers of one name each leave a whole
// file (the last to commit wins). A symbolic link at the name is followed, as a shell redirection
// follows it: the file it names is the one replaced.
#pragma once

#include <string>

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
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  HFILE Handle() const { return hFile_; }
  // The final name, after following links.
  const std::string& FinalName() const { return final_; }
  // The temporary name, for messages and tests.
  const std::string& TemporaryName() const { return temporary_; }

  // After the handle was closed: moves the temporary file to the final name. With bReplace
  // FALSE an existing file at the final name is kept and the temporary file removed instead.
  // Returns FALSE (LastFileError says why) when the move failed; the temporary file is removed.
  BOOL Commit(BOOL bReplace);
  // Whether Commit kept an existing file (bReplace FALSE).
  bool KeptExisting() const { return bKept_; }

 private:
  HFILE hFile_ = HFILE_ERROR;
  std::string final_;
  std::string temporary_;
  bool bDone_ = false;
  bool bKept_ = false;
};

}  // namespace win16
