// The run record's file: the setting that names it, its writing at a run's end and its reading
// by the program that asked for it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/console/notes.h"
#include "platform/console/run_record.h"
#include "platform/files/replacement.h"

namespace console {
namespace {

platform::Failure Refused(const char* value, const std::string& why) {
  return platform::Failure{std::string(kRunRecordVariable) + ": " + value + ": " + why};
}

}  // namespace

platform::Result<std::string> RunRecordSetting(const char* value) {
  if (value == nullptr || *value == '\0') return std::string();
  // The record replaces the file through a new one beside it: its folder must exist and take a
  // new file, or the record of a long run would be lost at its end.
  if (const platform::Status status = files::CheckReplaceable(value); !status.ok())
    return Refused(value, status.error());
  return std::string(value);
}

platform::Result<bool> RunRecordBlocksSetting(const char* value) {
  if (value == nullptr || *value == '\0') return false;
  if (std::strcmp(value, "yes") == 0) return true;
  return platform::Failure{std::string(kRunRecordBlocksVariable) + ": not yes: " + value};
}

platform::Result<bool> RunRecordOnlySetting(const char* value) {
  if (value == nullptr || *value == '\0') return false;
  if (std::strcmp(value, "yes") == 0) return true;
  return platform::Failure{std::string(kRunRecordOnlyVariable) + ": not yes: " + value};
}

void WriteRunRecord(const std::string& path, const RunRecord& record) {
  if (path.empty()) return;
  if (const platform::Status written = files::ReplaceFile(path, FormatRunRecord(record)); !written.ok())
    Note(std::string(kRunRecordVariable) + ": " + written.failure().reason);
}

platform::Result<RunRecord> ReadRunRecord(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return platform::Failure{"sondrift wrote no run record (" + path + ": " + std::strerror(errno) + ")"};
  // Straight into one string, in one read when the size holds: a record with block CRCs is
  // about a megabyte for a twenty-minute track.
  struct stat st {};
  std::string text(::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096, '\0');
  std::size_t have = 0;
  bool failed = false;
  for (;;) {
    if (have == text.size()) text.resize(2 * text.size());
    const ssize_t got = ::read(fd, text.data() + have, text.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      failed = got < 0;
      break;
    }
    have += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (failed) return platform::Failure{"the run record " + path + " cannot be read"};
  text.resize(have);
  return ParseRunRecord(text);
}

}  // namespace console
