// Ctrl-C and the signals that end the program, as the window system needs them.
//
// While a dialog exists (CatchInterrupts(true)) SIGINT is caught and kept as a request to cancel;
// SIGHUP, SIGTERM and SIGQUIT (Ctrl-\) are kept as that request too, and the program ends by that
// signal once it has finished what it was doing: the work the dialog stands for (a file being
// written) and what the program then writes (its results), at EndByKeptSignal or at exit,
// whichever comes first (SIGQUIT, taken as SIGTERM, without a core file). Otherwise these
// signals act as usual. Every ending restores the
// terminal's modes first. A signal the program was started with ignored (nohup) stays ignored.
// SIGPIPE and SIGXFSZ are ignored from the start: a write to a closed pipe or past the file size
// limit fails as a write (a run reports it as it reports a full disk) instead of ending the
// program before its file is finished.
#pragma once

namespace terminal {

// While on, SIGINT, SIGHUP, SIGTERM and SIGQUIT set the interrupt flag instead of ending the
// program. Turning it off lets them act as usual again, unless one of the others came while it
// was on: then that one stays kept (KeptEndingSignal) and they stay caught until it ends the
// program.
void CatchInterrupts(bool on);
// SIGHUP, SIGTERM or SIGQUIT, the first that came while interrupts were caught; 0 when none.
int KeptEndingSignal();
// Its name ("SIGHUP", "SIGTERM" or "SIGQUIT"); nullptr when none was kept.
const char* KeptEndingSignalName();
// Ends the program by the kept signal, after flushing every output stream; returns when none
// was kept. It runs at exit too.
void EndByKeptSignal();
// Whether a caught signal came since the last call; clears the flag.
bool TakeInterrupt();
// Whether a caught signal came and is not yet taken.
bool InterruptPending();

// The terminal restore to run on every exit path (atexit, and before a fatal SIGINT, SIGTERM,
// SIGHUP or SIGQUIT takes effect). It must be async-signal-safe. Installs the handlers on first use.
void SetExitRestore(void (*restore)());

}  // namespace terminal
