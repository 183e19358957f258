#include "platform/console/run_report.h"

#include <optional>

#include "platform/console/notes.h"

namespace console {
namespace {

std::optional<RunEnding> g_lastEnding;

int StatusOf(RunEnding ending) {
  switch (ending) {
    case RunEnding::kComplete: return kExitComplete;
    case RunEnding::kCancelled: return kExitCancelled;
    case RunEnding::kEmpty:
    case RunEnding::kFault: break;
  }
  return kExitFault;
}

}  // namespace

void ReportRun(RunEnding ending, std::string_view summary) {
  g_lastEnding = ending;
  Note(summary);
}

int ExitStatusAfter(int status) {
  if (status != 0 || !g_lastEnding) return status;
  return StatusOf(*g_lastEnding);
}

void ForgetRuns() { g_lastEnding.reset(); }

}  // namespace console
