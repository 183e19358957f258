// A whole run of sondrift-disc after its command line, in its order: the settings and the disc
// checked and read, the tracks chosen, the AccurateRip response looked up, the folder claimed,
// the tracks an earlier run left resumed, the sheet, playlist and log written, the tracks ripped,
// and the files made true of the end. A hang-up or SIGTERM ends the process by that signal once
// the files are whole.
#pragma once

#include "ripper/arguments.h"

// Rips the disc `args` name (or with --info tells what it holds); returns the exit status.
int RipDisc(const Arguments& args);
