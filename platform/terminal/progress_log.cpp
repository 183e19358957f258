/*
 * Keeps one process-wide setting for where progress records go, and writes each record as a line
 * on standard error when it says so.
 */
#include "platform/terminal/progress_log.h"

#include <cstdio>

namespace terminal {
namespace {

ProgressLog g_log = ProgressLog::None;

}  // namespace

std::optional<ProgressLog> ParseProgressLog(std::string_view value) {
  if (value.empty()) return ProgressLog::None;
  if (value == "stderr") return ProgressLog::Stderr;
  return std::nullopt;
}

void SetProgressLog(ProgressLog log) { g_log = log; }

ProgressLog CurrentProgressLog() { return g_log; }

void LogProgress(const std::string& record) {
  if (g_log != ProgressLog::Stderr) return;
  std::fprintf(stderr, "sondrift: %s\n", record.c_str());
  // Flushed so that a record is seen at once even if stderr has been given a buffer.
  std::fflush(stderr);
}

}  // namespace terminal
