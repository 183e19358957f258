// Ctrl-C and the signals that end the program, as the window system needs them.
//
// While a dialog exists (CatchInterrupts(true)) SIGINT is caught and kept as a request to cancel;
// SIGHUP, SIGTERM and SIGQUIT (Ctrl-\) are kept as that request too, and the program ends by that
// signal as soon as the dialog is gone (CatchInterrupts(false)), so that work the dialog stands
// for (a file being written) is finished first; SIGPIPE and SIGXFSZ are ignored meanwhile, so
// that a write to a closed pipe or past the file size limit fails as a write instead of ending
// the program. Otherwise these signals act as usual. Every ending restores the terminal's modes
// first. A signal the program was started with ignored (nohup) stays ignored.
#pragma once

namespace terminal {

// While on, SIGINT, SIGHUP, SIGTERM and SIGQUIT set the interrupt flag instead of ending the
// program. Turning it off ends the program by the first of the others that came while it was on.
void CatchInterrupts(bool on);
// Whether a caught signal came since the last call; clears the flag.
bool TakeInterrupt();
// Whether a caught signal came and is not yet taken.
bool InterruptPending();

// The terminal restore to run on every exit path (atexit, and before a fatal SIGINT, SIGTERM,
// SIGHUP or SIGQUIT takes effect). It must be async-signal-safe. Installs the handlers on first use.
void SetExitRestore(void (*restore)());

}  // namespace terminal
