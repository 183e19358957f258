// A whole run of sondrift-disc after its command line, in its order: the settings and the disc
// checked and read, the tracks chosen, the AccurateRip response looked up, the folder claimed,
// the tracks an earlier run left resumed, the sheet, playlist and log written, the tracks ripped,
// and the files made true of the end. A hang-up, SIGTERM or SIGQUIT ends the process by that signal
// once the files are whole; a SIGKILL at any moment leaves a sheet, playlist and log that claim
// only whole files, and no child writing after it.
#pragma once

#include "ripper/arguments.h"

// Rips the disc `args` name (or with --info tells what it holds); returns the exit status.
int RipDisc(const Arguments& args);
