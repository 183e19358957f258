// What lies at a name in the user's folder, told before anything is written there (a file is
// replaced only whole: platform/files/replacement.h).
#pragma once

#include <optional>
#include <string>

#include "platform/status.h"

namespace files {

enum class PathKind {
  kAbsent,
  kRegularFile,
  kOther,  // a folder, a symbolic link, a device, a FIFO, ... or a name that cannot be examined
};

// What lies at `path` itself (a symbolic link is not followed).
PathKind KindAt(const std::string& path);

// The content of the regular file at `path` when it holds at most maxBytes; nullopt otherwise.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t maxBytes);

// Removes the regular file at `path` (nothing else: a link, a folder); ok when it is gone or was
// never there, else the one-line reason naming it.
platform::Status RemoveRegularFile(const std::string& path);

}  // namespace files
