// The WAV file of a run as a Win16 file handle, and under which name it is left when the run
// ends. An existing file of that name is never lost to a run that does not complete.
//
// Where it is written (the constructor): links at the name are followed (the file they name is
// the final file). A name that can be replaced is written under a temporary name in the folder
// of the final name (files::Replacement). An existing writable file in a folder that takes no new
// file is written in place, as _lcreat would, but only from the caller's first write (Open), so
// that a run that writes nothing leaves it untouched. Anything else (a folder, a FIFO, a device,
// a file that cannot be written, a link loop, a folder that takes no file) is refused without
// opening it.
//
// How it is left (Keep, once the caller has written the file whole and closed it; the
// file is taken as it stands, so a writer that preallocates trims the file before it closes):
//   complete run           the temporary file replaces the final name; an existing file with
//                          other hard links or of another owner is instead rewritten in place
//                          from it (its inode, owner, links and permissions stay) and the
//                          temporary file removed.
//   incomplete, with audio an existing file stays byte for byte, and the temporary file takes
//                          the partial name beside it (NAME.partial.wav, replacing an earlier
//                          one); with no existing file it takes the final name itself.
//   incomplete, no audio   an existing file stays; the temporary file is removed (with no
//                          existing file it takes the final name, as a header-only WAV).
//   written in place       the file is what was written.
// When the rename or the copy fails, the temporary file stays under its own name if it still
// exists (it is a whole WAV) and Keep returns FALSE with the reason in LastFileError.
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

  BOOL Refused() const { return !bInPlace_ && hFile_ == HFILE_ERROR; }
  // The handle to write and close: the temporary file, open at offset 0 with the permissions the
  // final file would get from _lcreat (an existing file's own); in place, HFILE_ERROR until Open.
  HFILE Handle() const { return hFile_; }
  // Whether the existing file is written in place; Open creates (truncates) it with _lcreat and
  // returns the handle, or HFILE_ERROR (LastFileError says why).
  BOOL InPlace() const { return bInPlace_; }
  HFILE Open();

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
  // The name of the run's file (kFinal, kPartial, kTemporary), else the final name.
  const std::string& LeftName() const { return leftName_.empty() ? FinalName() : leftName_; }

 private:
  BOOL MoveOrKeep(const std::string& name, Left left);

  files::Replacement file_;
  HFILE hFile_ = HFILE_ERROR;
  BOOL bInPlace_ = FALSE;
  BOOL bOpened_ = FALSE;
  Left left_ = Left::kNotYet;
  std::string leftName_;
};

}  // namespace win16
