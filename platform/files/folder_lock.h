// A lock on a folder for one program's whole run: an exclusive flock on a lock file of its own in
// that folder, which holds the owner's process id so that a second run can say who holds it.
// The lock goes with the process (a run that is killed leaves it free, though its file stays).
#pragma once

#include <string>

#include "platform/result.h"

namespace files {

class FolderLock {
 public:
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&&) = delete;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // Removes the lock file, then lets the lock go.
  ~FolderLock();

  // Takes the lock at `lockPath` without waiting. Fails with one line: "held by process 1234"
  // (the id the file holds) when another process has it, else why the file cannot be made or
  // locked (a link, a folder, no permission), naming it.
  static platform::Result<FolderLock> Take(const std::string& lockPath);

 private:
  FolderLock(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_ = -1;
};

}  // namespace files
