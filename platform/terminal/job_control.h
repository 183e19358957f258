// Job control and window size around what the terminal shows.
//
// Ctrl-Z (SIGTSTP) first runs the given restore (erase what is shown, cursor on, the terminal's
// own modes), then stops the process as usual. A change of size (SIGWINCH) runs the given erase
// at once (what was drawn for the old width would otherwise stay, rewrapped, until the next
// picture). When the process is continued (SIGCONT, after `fg`) and when the size changed a
// flag is set, so that whatever is shown is drawn again, from where the cursor is then. A
// SIGTSTP ignored at start stays ignored.
#pragma once

namespace terminal {

// Installs the handlers (once); both functions must be async-signal-safe.
void WatchJobControl(void (*beforeStop)(), void (*onResize)());

// Whether the process was continued after a stop since the last call; clears the flag.
bool TakeResumed();
// Whether the terminal changed size since the last call; clears the flag.
bool TakeResized();
// How long the process has been stopped by Ctrl-Z in all, in seconds (a run's clock leaves it
// out).
double SecondsStopped();

}  // namespace terminal
