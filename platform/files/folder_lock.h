// A lock on a folder for one program's whole run: an exclusive flock on a lock file of its own in
// that folder, which holds the owner's process id so that a second run can say who holds it.
// The lock goes with the process (a run that is killed leaves it free, though its file stays),
// and with the children that share it (ShareWithChildren), once they are gone too.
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
  // (the id the file holds; HeldByAnother) when another process has it, else why the file cannot
  // be made or locked, naming it: a symbolic link, a folder, a FIFO or anything else that is no
  // regular file there (neither opened nor touched), a folder that takes no new file, a file that
  // cannot be opened.
  static platform::Result<FolderLock> Take(const std::string& lockPath);
  // Whether a reason of Take is that another process holds the lock.
  static bool HeldByAnother(const std::string& reason);

  // Lets every child started from now on inherit the lock, so that it stays held until they are
  // gone as well as this process (a child that outlives a killed parent holds it until it ends).
  // False when the descriptor cannot be changed.
  bool ShareWithChildren();

 private:
  FolderLock(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_ = -1;
};

}  // namespace files
