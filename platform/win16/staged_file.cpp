#include "platform/win16/staged_file.h"

#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/win16/files.h"

namespace win16 {

StagedFile::StagedFile(LPCSTR lpszFileName) : file_(lpszFileName == nullptr ? std::string() : lpszFileName) {
  if (file_.Error() != 0) {
    // A writable file in a folder that takes no new file: only writing it in place is possible.
    bInPlace_ = file_.Error() == EACCES && file_.Existed() && ::access(FinalName().c_str(), W_OK) == 0 ? TRUE : FALSE;
    if (!bInPlace_) KeepFileError(file_.Error());
    return;
  }
  if (file_.Descriptor() > std::numeric_limits<HFILE>::max()) {
    KeepFileError(EMFILE);  // the descriptor and the temporary file go with file_
    return;
  }
  hFile_ = static_cast<HFILE>(file_.ReleaseDescriptor());
}

HFILE StagedFile::Open() {
  if (!bInPlace_ || bOpened_) return hFile_;
  hFile_ = _lcreat(FinalName().c_str(), ATTR_NORMAL);
  bOpened_ = hFile_ != HFILE_ERROR ? TRUE : FALSE;  // a failed _lcreat left the file as it was
  return hFile_;
}

std::string StagedFile::PartialName() const {
  const std::string& name = FinalName();
  constexpr std::string_view kWav = ".wav";
  const std::string stem = name.ends_with(kWav) ? name.substr(0, name.size() - kWav.size()) : name;
  return stem + ".partial.wav";
}

BOOL StagedFile::MoveOrKeep(const std::string& name, Left left) {
  if (file_.MoveTo(name)) {
    left_ = left;
    leftName_ = name;
    return TRUE;
  }
  KeepFileError(file_.Error());
  if (::access(TemporaryName().c_str(), F_OK) == 0) {
    file_.KeepTemporary();
    left_ = Left::kTemporary;
    leftName_ = TemporaryName();
  } else {
    file_.Discard();  // gone with its folder
    left_ = Existed() ? Left::kExisting : Left::kNothing;
  }
  return FALSE;
}

BOOL StagedFile::Keep(BOOL bComplete, BOOL bHasAudio) {
  if (left_ != Left::kNotYet) return FALSE;
  if (bInPlace_) {
    left_ = bOpened_ ? Left::kFinal : Left::kExisting;
    return TRUE;
  }
  if (Refused()) {
    left_ = Left::kNothing;
    return FALSE;
  }
  if (!file_.Existed()) return MoveOrKeep(FinalName(), Left::kFinal);
  if (!bComplete) {
    if (!bHasAudio) {
      Discard();
      return TRUE;
    }
    return MoveOrKeep(PartialName(), Left::kPartial);
  }
  if (!file_.SharedOrForeign()) return MoveOrKeep(FinalName(), Left::kFinal);
  if (file_.CopyIntoFinal()) {
    left_ = Left::kFinal;
    return TRUE;
  }
  KeepFileError(file_.Error());
  file_.KeepTemporary();
  left_ = Left::kTemporary;
  leftName_ = TemporaryName();
  return FALSE;
}

void StagedFile::Discard() {
  if (left_ != Left::kNotYet) return;
  file_.Discard();
  if (bInPlace_ && bOpened_)
    left_ = Left::kFinal;  // written in place: nothing else is there to keep
  else
    left_ = Existed() ? Left::kExisting : Left::kNothing;
}

}  // namespace win16
