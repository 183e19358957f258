/*
 * Makes private temporary folders and clears away those left by ended processes. The maker's
 * process id goes into the folder's name, and the cleanup reads it back from there, so no other
 * record is kept. Both sides look up the temporary root at each call, so folders made under an
 * earlier TMPDIR are not found.
 */
#include "platform/files/private_folder.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

namespace files {
namespace {

std::string TemporaryRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// The process id a name PREFIX-PID-XXXXXX carries, or 0.
pid_t ProcessOf(std::string_view name, std::string_view prefix) {
  constexpr std::size_t kLetters = 6;
  // The shortest match is the prefix, a dash, one digit, a dash and six characters. For
  // "rip-42-aB3dE6" (13 long) the digits start at 4 and run 13 - 3 - 6 - 2 = 2 characters: "42".
  if (name.size() < prefix.size() + 3 + kLetters || !name.starts_with(prefix) || name[prefix.size()] != '-' ||
      name[name.size() - kLetters - 1] != '-')
    return 0;
  const std::string_view digits = name.substr(prefix.size() + 1, name.size() - prefix.size() - kLetters - 2);
  long pid = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // Zero and negative ids must not pass: kill takes them as process groups.
  if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0) return 0;
  return static_cast<pid_t>(pid);
}

}  // namespace

platform::Result<std::string> MakePrivateFolder(std::string_view prefix) {
  std::string pattern = TemporaryRoot() + "/" + std::string(prefix) + "-XXXXXX";
  // mkdtemp writes into its argument, so the message needs its own copy.
  const std::string asked = pattern;
  if (::mkdtemp(pattern.data()) == nullptr) return platform::Failure{asked + ": " + std::strerror(errno)};
  return pattern;
}

platform::Result<std::string> MakeProcessFolder(std::string_view prefix) {
  return MakePrivateFolder(std::string(prefix) + "-" + std::to_string(::getpid()));
}

int RemoveEndedProcessFolders(std::string_view prefix) {
  std::error_code error;
  int removed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TemporaryRoot(), error)) {
    const pid_t pid = ProcessOf(entry.path().filename().string(), prefix);
    struct stat st;
    // lstat keeps a symbolic link from counting as the folder it points to.
    if (pid == 0 || ::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    // Signal 0 only asks whether the process exists; EPERM means it does, under another user. A
    // reused id therefore keeps an old folder.
    if (::kill(pid, 0) == 0 || errno == EPERM) continue;  // its process runs
    std::error_code ignored;
    if (std::filesystem::remove_all(entry.path(), ignored) > 0) ++removed;
  }
  return removed;
}

}  // namespace files
