// How the program's extraction runs ended, as the library reports them to the console run time,
// which turns them into the process's exit status (common/exit_status.h; the program's own output
// is left alone).
#pragma once

#include <string_view>

namespace console {

// How an extraction run ended: the one type that carries it from the library's run to the exit
// status, the run record (run_record.h) and the program that reads the record.
enum class RunEnding {
  kComplete,     // every sector of the range reached the file
  kEmpty,        // the range held no sector
  kCancelled,    // Cancel or Ctrl-C
  kSignal,       // a signal that ends the program
  kStopped,      // a device error or lost synchronisation
  kFileFailure,  // the file could not be created, took no more, or could not be finished
  kNoMemory,     // no usable buffer, carry window or rate tables: nothing was created
};

// Records a run's ending and writes its summary as a note (notes.h), unless `noted` is false.
void ReportRun(RunEnding ending, std::string_view summary, bool noted = true);

// The exit status of a program whose main procedure returned `status`: that status when it is
// not 0, else the status of the last run reported (0 when none was): 0 complete, the cancel
// status for a cancel or a signal, the fault status for every other ending.
int ExitStatusAfter(int status);

// Forgets the runs reported (tests).
void ForgetRuns();

}  // namespace console
