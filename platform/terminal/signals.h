// Ctrl-C and the signals that end the program, as the window system needs them: while a dialog
// exists SIGINT is caught and kept as a request to cancel; otherwise SIGINT, SIGTERM and SIGHUP
// end the program as usual, after the terminal's modes have been restored.
#pragma once

namespace terminal {

// While on, SIGINT sets the interrupt flag instead of ending the program.
void CatchInterrupts(bool on);
// Whether SIGINT came since the last call; clears the flag.
bool TakeInterrupt();
// Whether SIGINT came and is not yet taken.
bool InterruptPending();

// The terminal restore to run on every exit path (atexit, and before a fatal SIGINT, SIGTERM or
// SIGHUP takes effect). It must be async-signal-safe. Installs the handlers on first use.
void SetExitRestore(void (*restore)());

}  // namespace terminal
