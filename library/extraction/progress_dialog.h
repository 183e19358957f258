// The progress dialog of an extraction run: the continue flag its Cancel button clears, and the
// numbers of its template and commands. The dialog procedure itself is PROGRESSBAR (kelp.h).
//
// The run sets bContinue to 1, creates the dialog from the template "ProgressBar" of KELP's
// instance with PROGRESSBAR as its procedure, and then calls PROGRESSBAR directly with
// WM_COMMAND, a command number as wParam and its value as lParam:
//   14  lParam sectors of read buffer   "memory allocated for %ld sectors" in the top line
//   12  (ignored)                       clears the bar
//   10  lParam current sector           "%6ld" beside "sector"
//   11  lParam sectors read so far      "%6ld" beside "read"
//   13  lParam percentage done          draws the bar and "%3ld%%" over it
// Cancel (WM_COMMAND with IDCANCEL, from the message queue) sets bContinue to 0.
#pragma once

#include "platform/win16/types.h"

// 1 while the run may go on, 0 once Cancel was pressed. Library-wide, one per loaded KELP.
extern BOOL bContinue;

constexpr const char kProgressTemplate[] = "ProgressBar";

constexpr WORD IDC_PROGRESS_SECTOR = 10;
constexpr WORD IDC_PROGRESS_READ = 11;
constexpr WORD IDC_PROGRESS_CLEAR = 12;
constexpr WORD IDC_PROGRESS_DRAW = 13;
constexpr WORD IDC_PROGRESS_MEMORY = 14;

// The bar control, on which commands 12 and 13 draw.
constexpr int IDC_PROGRESS_BAR = 12;
