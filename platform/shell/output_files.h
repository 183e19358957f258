// Files a program writes in the user's folder, written so that nothing else is lost: a file is
// replaced only as a whole (a new file renamed over the old name), and what lies at a name can
// be told apart before anything is written there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

enum class PathKind {
  kAbsent,
  kRegularFile,
  kOther,  // a folder, a symbolic link, a device, a FIFO, ... or a name that cannot be examined
};

// What lies at `path` itself (a symbolic link is not followed).
PathKind KindAt(const std::string& path);

// The content of the regular file at `path` when it holds at most maxBytes; nullopt otherwise.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t maxBytes);

// Writes `text` into a new file beside `path` and renames it to `path`; false with a one-line
// reason (and no file left behind) when that fails.
bool ReplaceFile(const std::string& path, std::string_view text, std::string& reason);

}  // namespace shell
