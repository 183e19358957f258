/*
 * Checks the path given for the run record, turns a finished run into `key=value` text and puts
 * that text in the file. RunRecordSetting only inspects the path and creates nothing; an empty
 * result means no record is wanted. WriteRunRecord takes the path from the machine's settings, so
 * these must be filled in before a run ends. Format and file name are separate steps, so the text
 * can be built without touching a file.
 */
#include "platform/console/run_record.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/console/notes.h"
#include "platform/files/replacement.h"
#include "platform/machine.h"

namespace console {
namespace {

const char* EndingWord(RecordedEnding ending) {
  switch (ending) {
    case RecordedEnding::kComplete: return "complete";
    case RecordedEnding::kEmpty: return "empty";
    case RecordedEnding::kCancelled: return "cancelled";
    case RecordedEnding::kSignal: return "signal";
    case RecordedEnding::kStopped: return "stopped";
    case RecordedEnding::kFileFailure: return "file-failure";
    case RecordedEnding::kNoMemory: break;
  }
  // Reached by kNoMemory; the switch has no default, so a compiler can warn when a new ending
  // lacks a word.
  return "no-memory";
}

// `text` on one line: a line end in a name would end the record's line.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

std::string Hex(std::uint32_t value) {
  // Eight hex digits and the terminator fill the buffer exactly.
  char text[9];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(value));
  return text;
}

platform::Failure Refused(const char* value, const std::string& why) {
  return platform::Failure{std::string(kRunRecordVariable) + ": " + value + ": " + why};
}

}  // namespace

std::string FormatRunRecord(const RunRecord& r) {
  std::string out = std::string(kRunRecordFormat) + "\n";
  // Every value passes through OneLine here, so no name or text can start a false key line.
  const auto line = [&](const char* key, const std::string& value) { out += key + ("=" + OneLine(value)) + "\n"; };
  line("file", r.file);
  if (!r.partial.empty()) line("partial", r.partial);
  line("audio", r.audio ? "yes" : "no");
  // Left out without audio, since the zero defaults would read as real results.
  if (r.audio) {
    line("sectors", std::to_string(r.sectors));
    line("file-crc32", Hex(r.fileCrc));
  }
  if (r.readCrc) {
    line("read-crc32", Hex(*r.readCrc));
    line("read-bytes", std::to_string(r.readBytes));
  }
  if (r.accurateRipV1 && r.accurateRipV2) {
    line("accuraterip-v1", Hex(*r.accurateRipV1));
    line("accuraterip-v2", Hex(*r.accurateRipV2));
  }
  if (r.readCrc) {
    char peak[16];
    // A peakSample of 16384 gives 16384 / 32768.0, printed as 0.500000.
    std::snprintf(peak, sizeof peak, "%.6f", r.peakSample / 32768.0);
    line("peak", peak);
    line("peak-sample", std::to_string(r.peakSample));
  }
  line("ending", EndingWord(r.ending));
  if (r.ending == RecordedEnding::kSignal) line("signal", r.signal);
  line("sector", std::to_string(r.sector));
  if (r.failingSector) line("failing-sector", std::to_string(*r.failingSector));
  line("text", r.text);
  return out;
}

platform::Result<std::string> RunRecordSetting(const char* value) {
  if (value == nullptr || *value == '\0') return std::string();
  struct stat st {};
  // stat follows links, so a link to a regular file is accepted.
  if (::stat(value, &st) == 0) {
    if (!S_ISREG(st.st_mode)) return Refused(value, "not a regular file");
    return std::string(value);
  }
  // Only a missing name may go on as a new file; other errors, such as a denied folder, are
  // refused with their reason.
  if (errno != ENOENT) return Refused(value, std::strerror(errno));
  // A new file: its folder must exist (a dangling link's name is taken as a new file's).
  std::filesystem::path folder = std::filesystem::path(value).parent_path();
  // A bare name like "run.txt" has an empty parent, which stat would reject, so the current folder
  // is checked.
  if (folder.empty()) folder = ".";
  if (::stat(folder.c_str(), &st) != 0) return Refused(value, std::string("its folder: ") + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return Refused(value, "its folder is not a folder");
  return std::string(value);
}

void WriteRunRecord(const RunRecord& record) {
  const std::string& path = platform::TheMachine().settings.runRecord;
  if (path.empty()) return;
  // A failed write ends in a note only; the caller gets no error back.
  if (const platform::Status written = files::ReplaceFile(path, FormatRunRecord(record)); !written.ok())
    Note(std::string(kRunRecordVariable) + ": " + written.failure().reason);
}

}  // namespace console
