// The message boxes of an extraction run: modal, with the stop icon and an OK button, owned by
// the window on top at that moment.
#pragma once

#include "library/extraction/run_summary.h"
#include "platform/win16/types.h"

void ShowStopBox(LPCSTR lpszText, LPCSTR lpszCaption);

// A file that failed: takes the host's reason at once (the box may run other file calls), shows
// "Cannot VERB FILE." with it (and lpszNote after it) under "File error" and returns the run's
// ending, wHow at lSector.
RunEnd StopForFile(WORD wHow, LONG lSector, LPCSTR lpszVerb, LPCSTR lpszFile, LPCSTR lpszNote = "");
