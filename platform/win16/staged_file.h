// The WAV file of a run as a Win16 file handle, and under which name it is left when the run
// ends. An existing file of that name is never lost to a run that does not complete.
//
// Where it is written (the constructor): links at the name are followed (the file they name is
// the final file). A name that can be replaced is written under a temporary name in the folder
// of the final name (files::Replacement). Anything else (a folder, a FIFO, a device, a file that
// cannot be written, a link loop, a folder that takes no new file, even where a file there could
// be rewritten in place) is refused without opening it.
//
// How it is left (Keep, once the caller has written the file whole and closed it; the
// file is taken as it stands, so a writer that preallocates trims the file before it closes):
//   complete run           the temporary file is renamed to the final name; an existing file's
//                          other hard links keep the earlier file (OtherNamesKeptEarlier).
//   incomplete, with audio an existing file stays byte for byte, and the temporary file takes
//                          the partial name beside it (NAME.partial.wav, replacing an earlier
//                          one); with no existing file it takes the final name itself.
//   incomplete, no audio   an existing file stays; the temporary file is removed (with no
//                          existing file it takes the final name, as a header-only WAV).
// When the rename fails, the temporary file stays under its own name if it still exists (it is a
// whole WAV) and Keep returns FALSE with the reason in LastFileError.
// Discard, for a file that was not written whole: the temporary file is removed, an existing file
// stays as it was. Without Keep or Discard the temporary file is removed when the object goes.
#pragma once

#include <string>

#include "platform/files/replacement.h"
#include "platform/win16/types.h"

namespace win16 {

class StagedFile {
 public:
  // What is left at the end, and under which name (LeftName).
  enum class Left {
    kNotYet,     // neither Keep nor Discard yet
    kFinal,      // the run's file, at the final name
    kPartial,    // the run's file at the partial name; the existing file stayed
    kTemporary,  // the run's file under its temporary name (a rename or copy failed)
    kExisting,   // no file of the run: the existing one stayed
    kNothing,    // no file of the run, and none was there
  };

  // Refuses, with Refused() and the reason in LastFileError, what is described above.
  explicit StagedFile(LPCSTR lpszFileName);
  ~StagedFile() = default;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  BOOL Refused() const { return hFile_ == HFILE_ERROR; }
  // The handle to write and close: the temporary file, open at offset 0 with the permissions the
  // final file would get from _lcreat (an existing file's own, and its owner where that can be
  // given).
  HFILE Handle() const { return hFile_; }

  // The final name, after following links; whether a file was there when the run began.
  const std::string& FinalName() const { return file_.FinalName(); }
  BOOL Existed() const { return file_.Existed() ? TRUE : FALSE; }
  // The temporary name, for messages and tests.
  const std::string& TemporaryName() const { return file_.TemporaryName(); }
  // Where an incomplete run's file goes beside an existing one: "song.wav" gives
  // "song.partial.wav"; a name without ".wav" gets ".partial.wav" added.
  std::string PartialName() const;

  // Leaves the file by the rules above. Returns FALSE (LastFileError says why) when it could not
  // be left at the name it should have.
  BOOL Keep(BOOL bComplete, BOOL bHasAudio);
  // Removes the temporary file; an existing file stays.
  void Discard();

  Left Outcome() const { return left_; }
  // Whether the run's file took the final name from a file with other names (hard links), which
  // keep the earlier file.
  BOOL OtherNamesKeptEarlier() const { return left_ == Left::kFinal && file_.HadOtherNames() ? TRUE : FALSE; }
  // The name of the run's file (kFinal, kPartial, kTemporary), else the final name.
  const std::string& LeftName() const { return leftName_.empty() ? FinalName() : leftName_; }

 private:
  BOOL MoveOrKeep(const std::string& name, Left left);

  files::Replacement file_;
  HFILE hFile_ = HFILE_ERROR;
  Left left_ = Left::kNotYet;
  std::string leftName_;
};

}  // namespace win16
