#include "platform/win16/staged_file.h"

#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/win16/files.h"

namespace win16 {

StagedFile::StagedFile(LPCSTR lpszFileName) : file_(lpszFileName == nullptr ? std::string() : lpszFileName) {
  if (file_.Error() != 0) {
    KeepFileError(file_.Error());
    return;
  }
  if (file_.Descriptor() > std::numeric_limits<HFILE>::max()) {
    KeepFileError(EMFILE);  // the descriptor and the temporary file go with file_
    return;
  }
  hFile_ = static_cast<HFILE>(file_.ReleaseDescriptor());
}

BOOL StagedFile::Commit(BOOL bReplace) {
  if (hFile_ == HFILE_ERROR) return FALSE;
  if (file_.Commit(bReplace != FALSE)) return TRUE;
  if (file_.Error() != 0) KeepFileError(file_.Error());
  return FALSE;
}

}  // namespace win16
