/*
 * Hands out a temporary file's descriptor as a 16-bit handle, then settles once under which name
 * the written file stays. Keep picks the name from what was there before and how far the run got;
 * MoveOrKeep renames, and falls back to the temporary name when that fails. left_ guards the
 * order: once it is no longer kNotYet, further calls of Keep and Discard change nothing.
 */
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
  // HFILE is a signed 16-bit type: descriptor 32767 still fits, while 32768 would turn negative in
  // the cast below.
  if (file_.Descriptor() > std::numeric_limits<HFILE>::max()) {
    KeepFileError(EMFILE);  // the descriptor and the temporary file go with file_
    return;
  }
  hFile_ = static_cast<HFILE>(file_.ReleaseDescriptor());
}

std::string StagedFile::PartialName() const {
  const std::string& name = FinalName();
  constexpr std::string_view kWav = ".wav";
  // The ending is matched by case: "a.wav" gives "a.partial.wav", "A.WAV" gives
  // "A.WAV.partial.wav".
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
  return MoveOrKeep(FinalName(), Left::kFinal);
}

void StagedFile::Discard() {
  if (left_ != Left::kNotYet) return;
  file_.Discard();
  left_ = Existed() ? Left::kExisting : Left::kNothing;
}

}  // namespace win16
