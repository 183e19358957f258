// A file replaced only as a whole: the new content is written under a temporary name in the
// folder of the final name and moved into place by Commit, so that an existing file of that name
// is never lost to a writer that fails, and two writers of one name each leave a whole file (the
// last to commit wins). A symbolic link at the name is followed, as a shell redirection follows
// it: the file it names is the one replaced, and the link stays. Every replacement is that rename
// of a whole file, never a rewrite in place: a file with other names (hard links) is replaced at
// this name only, the other names keeping the earlier file. A replaced file's permissions go to
// the new one, and so do its owner and group when this process may give them (as root); a new
// file gets what creating it would give (0666 less the umask).
//
// Failures are host error numbers or files::kError* (platform/files/file_error.h), so that the
// Win16 file calls can keep them as their reason.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_error.h"
#include "platform/status.h"

namespace files {

class Replacement {
 public:
  // Refuses, with Error() set and no descriptor, an empty name, a name that is a folder, a FIFO,
  // a device or anything else that is not a regular file (without opening it, so that nothing
  // blocks), an existing file that cannot be written, a link loop, and a folder that takes no new
  // file (kErrorFolderTakesNoFile when a file is there: it could only be rewritten in place).
  // Otherwise the temporary file is open for writing at offset 0.
  explicit Replacement(const std::string& name);
  // Closes a descriptor still held and removes the temporary file unless it was committed.
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // 0, or why the name was refused or the last step failed.
  int Error() const { return error_; }
  // The temporary file's descriptor; -1 when refused, closed or released.
  int Descriptor() const { return fd_; }
  // Hands the descriptor to the caller, who closes it from then on.
  int ReleaseDescriptor();
  // Closes the descriptor; false (Error() says why) when closing reported a failure.
  bool Close();

  // The final name, after following links.
  const std::string& FinalName() const { return final_; }
  // The temporary name, for messages and tests.
  const std::string& TemporaryName() const { return temporary_; }

  // Whether a file was at the final name when this began (also when the temporary file could
  // not be made), and whether that file has other names (hard links), which keep it when the
  // final name is replaced.
  bool Existed() const { return existed_; }
  bool HadOtherNames() const { return otherNames_; }

  // Closes the descriptor if it is still held and moves the temporary file to the final name.
  // With replace false an existing file at the final name is kept and the temporary file
  // removed instead. False (Error() says why) when a step failed; the temporary file is removed
  // then. Only the first call of Commit, MoveTo, CopyIntoFinal or Discard does anything.
  bool Commit(bool replace);
  // Whether Commit kept an existing file (replace false).
  bool KeptExisting() const { return kept_; }
  // Closes the descriptor if it is still held and moves the temporary file to `name` (a file
  // there is replaced). False (Error() says why) when a step failed; the temporary file then
  // stays under its own name, which the caller may keep or Discard.
  bool MoveTo(const std::string& name);
  // Removes the temporary file (after a failed MoveTo too).
  void Discard();
  // Leaves the temporary file under its own name (after a failed MoveTo).
  void KeepTemporary() { done_ = true; }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::string final_;
  std::string temporary_;
  bool done_ = false;
  bool kept_ = false;
  bool existed_ = false;
  bool otherNames_ = false;
};

// Removes the temporary files that replacements of `names` (files in `folder`) left behind, their
// writer killed before it could commit or discard them: the regular files named
// NAME.sondrift-XXXXXX there. Only for names that no writer may be writing meanwhile (the caller
// holds the folder). The number removed.
int RemoveLeftTemporaries(const std::string& folder, const std::vector<std::string>& names);

// Whether `path` can be replaced whole by the rules above, checked before a run depends on it:
// nothing there or a regular file (a dangling link's name is taken as a new file's), in a folder
// that exists and takes a new file. The reason when not ("not a regular file", "its folder: ...",
// "its folder is not a folder", "its folder takes no new file: ...").
platform::Status CheckReplaceable(const std::string& path);

// Replaces the file at `path` whole with `text` by the rules above; the reason on failure is
// "<path>: cannot write it: <ErrorText>", and no temporary file is left behind.
platform::Status ReplaceFile(const std::string& path, std::string_view text);

}  // namespace files
