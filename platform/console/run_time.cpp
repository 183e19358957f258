// The console run time: the process's entry point. It runs the program's main procedure and
// ends the process with a status that says how the program's extraction run ended, which the
// main procedure itself cannot see through the library's interface.
#include "platform/console/run_report.h"

int SondriftMain(int argc, char** argv);  // the program's main procedure

int main(int argc, char** argv) { return console::ExitStatusAfter(SondriftMain(argc, argv)); }
