// How the program's extraction runs ended, as the library reports them to the console run time,
// which turns them into the process's exit status (common/exit_status.h; the program's own output
// is left alone).
#pragma once

#include <string_view>

namespace console {

enum class RunEnding {
  kComplete,   // every sector of the range reached the file
  kEmpty,      // the range held no sector
  kCancelled,  // the user (or Ctrl-C) stopped it
  kFault,      // a device error, lost synchronisation, too little memory, a file error
};

// Records a run's ending and writes its summary as a note (notes.h).
void ReportRun(RunEnding ending, std::string_view summary);

// The exit status of a program whose main procedure returned `status`: that status when it is
// not 0, else the status of the last run reported (0 when none was).
int ExitStatusAfter(int status);

// Forgets the runs reported (tests).
void ForgetRuns();

}  // namespace console
