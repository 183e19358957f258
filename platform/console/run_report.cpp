/*
 * Keeps the ending of the most recent run in one process-wide slot, so that a main procedure that
 * returns 0 still leads to an exit status telling how that run ended.
 */
#include "platform/console/run_report.h"

#include <optional>

#include "common/exit_status.h"
#include "platform/console/notes.h"

namespace console {
namespace {

std::optional<RunEnding> g_lastEnding;

int StatusOf(RunEnding ending) {
  switch (ending) {
    case RunEnding::kComplete: return exit_status::kComplete;
    case RunEnding::kCancelled:
    case RunEnding::kSignal: return exit_status::kCancelled;
    case RunEnding::kEmpty:
    case RunEnding::kStopped:
    case RunEnding::kFileFailure:
    case RunEnding::kNoMemory: break;
  }
  return exit_status::kFault;
}

}  // namespace

void ReportRun(RunEnding ending, std::string_view summary, bool noted) {
  // Stored even when `noted` is false, so the exit status does not depend on whether a note was
  // written.
  g_lastEnding = ending;
  if (noted) Note(summary);
}

int ExitStatusAfter(int status) {
  if (status != exit_status::kComplete || !g_lastEnding) return status;
  return StatusOf(*g_lastEnding);
}

void ForgetRuns() { g_lastEnding.reset(); }

}  // namespace console
