// The console run time: the process's entry point. It runs the program's main procedure and
// ends the process with a status that says how the program's extraction run ended, which the
// main procedure itself cannot see through the library's interface. A hang-up, SIGTERM or
// SIGQUIT that came during a run ends the process by that signal once the main procedure has
// written its results.
#include "platform/console/run_report.h"
#include "platform/terminal/signals.h"

int SondriftMain(int argc, char** argv);  // the program's main procedure

int main(int argc, char** argv) {
  const int status = console::ExitStatusAfter(SondriftMain(argc, argv));
  terminal::EndByKeptSignal();
  return status;
}
