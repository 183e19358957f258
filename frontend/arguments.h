// SONDRIFT's command line: `sondrift [PATH]`, `-h`/`--help`, `--version`. PATH names the disc (a
// device or a disc image) exactly as SONDRIFT_DRIVE does; it is handed on through that variable
// before the machine boots, so it must be applied before the first call into KELP.
#pragma once

// The exit status when the arguments end the program (help or version printed: 0; anything not
// understood: one line on standard error, 2), or -1 when the run goes on.
int ApplyArguments(int argc, char** argv);
