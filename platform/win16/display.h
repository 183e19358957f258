// The screen: top-level windows shown on the controlling terminal, and the terminal's keys and
// Ctrl-C turned into messages. One terminal cell is 8 x 16 pixels (4 x 8 dialog units): a
// control's cells start at its left edge rounded and its top edge rounded down.
#pragma once

#include <optional>

#include "platform/terminal/picture.h"
#include "platform/win16/types.h"

namespace win16 {

// Shows the top-level windows as they are now (nothing without a terminal), a progress dialog
// from its first numbers on and with its time line (see progress_watch.h), and keeps Ctrl-C
// caught while a dialog exists.
void RefreshDisplay();

// A window's looks changed: shown at once while a progress dialog waits for its first numbers,
// else at the next drain of the message queue (CollectInput) that comes 50 ms or more after the
// last frame (at most about 20 frames a second, as many as a person sees), or at FlushDisplay.
void ShowChange();
// Shows a change kept back, if any (before a window goes, so that its last looks are seen).
void FlushDisplay();

// Reads the terminal's keys and Ctrl-C without waiting and posts them to the topmost dialog;
// logs new progress first (this is the drain of the message queue).
void CollectInput();

// How the terminal shows a dialog: a frame with the caption, the controls inside it.
terminal::Picture DialogPicture(HWND hDlg);

// A modal box shown below the windows until it is set to nullopt (message boxes).
void SetModalPicture(std::optional<terminal::Picture> picture);

// The topmost dialog, or 0.
HWND TopmostDialog();

}  // namespace win16
