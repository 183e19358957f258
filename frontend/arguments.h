// SONDRIFT's command line: `sondrift [PATH]`, `-h`/`--help`, `--version`. PATH names the disc (a
// device or a disc image) exactly as SONDRIFT_DRIVE does, in its place; it is handed on through
// SONDRIFT_DRIVE_ARGUMENT before the machine boots, so it must be applied before the first call
// into KELP.
#pragma once

// What ApplyArguments returns when the run goes on; no exit status.
constexpr int kArgumentsGoOn = -1;

// The exit status when the arguments end the program (help or version printed:
// exit_status::kComplete, or exit_status::kFault when standard output cannot take it; anything
// not understood: one line on standard error, exit_status::kSetting), or kArgumentsGoOn.
int ApplyArguments(int argc, char** argv);
