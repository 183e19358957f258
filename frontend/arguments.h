// SONDRIFT's command line: `sondrift [PATH]`, `-h`/`--help`, `--version`. PATH names the disc (a
// device or a disc image) exactly as SONDRIFT_DRIVE does, in its place; it is handed on through
// SONDRIFT_DRIVE_ARGUMENT before the machine boots, so it must be applied before the first call
// into KELP.
#pragma once

// The exit status when the arguments end the program (help or version printed: 0, or 1 when
// standard output cannot take it; anything not understood: one line on standard error, 2), or
// -1 when the run goes on.
int ApplyArguments(int argc, char** argv);
