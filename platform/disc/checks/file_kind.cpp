/*
 * Puts the result of one stat call into words, testing the failure codes first because st is
 * filled in only on success.
 */
#include "platform/disc/checks/file_kind.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace disc {

std::string NotARegularFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    // ENOTDIR means that something used as a folder in the path is not one.
    if (errno == ENOENT || errno == ENOTDIR) return "does not exist";
    if (errno == ELOOP) return "is a loop of symbolic links";
    return std::string("cannot be reached: ") + std::strerror(errno);
  }
  if (S_ISREG(st.st_mode)) return "";
  if (S_ISDIR(st.st_mode)) return "is a folder";
  if (S_ISFIFO(st.st_mode)) return "is a FIFO";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "is a device";
  if (S_ISSOCK(st.st_mode)) return "is a socket";
  return "is not a regular file";
}

}  // namespace disc
