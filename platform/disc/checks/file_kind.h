// What stands at a path that should be a regular file, in words for a one-line reason.
#pragma once

#include <string>

namespace disc {

// Empty when `path` is a regular file (symbolic links followed); otherwise what it is instead:
// "does not exist", "is a folder", "is a FIFO", "is a device", "is a socket", "is a loop of
// symbolic links", or "cannot be reached: <the system's reason>".
std::string NotARegularFile(const std::string& path);

}  // namespace disc
