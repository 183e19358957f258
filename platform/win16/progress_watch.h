// A progress dialog as the screen sees it: a dialog whose bar (a control drawn on) shows a
// percentage and whose control after the label "read" shows the count of sectors read. The
// screen shows such a dialog from the first time it holds both numbers (so that its first frame
// has numbers, not bare labels), keeps the time since the dialog was created (time stopped by
// Ctrl-Z left out), and adds a time line under it. Each drain of the message queue after new
// numbers writes one progress record to the progress log; numbers a dialog showed last are
// logged when it goes, if not yet.
#pragma once

#include <optional>

#include "platform/terminal/picture.h"
#include "platform/win16/types.h"

namespace win16 {

struct ShownProgress {
  long long percent = 0;
  long long sectorsRead = 0;
  bool operator==(const ShownProgress&) const = default;
};

// Whether hDlg has a "read" label followed by a control.
bool IsProgressDialog(HWND hDlg);
// The numbers hDlg shows; nullopt until it shows both.
std::optional<ShownProgress> ReadShownProgress(HWND hDlg);

// Notes the topmost progress dialog (the screen calls it at every refresh and every drain of the
// message queue): a new one starts the clock, the numbers it shows are kept.
void WatchProgress();
// A window's looks changed: the numbers are read again before anything below uses them (a
// chunk's three commands to the dialog read them once, at the drain that follows).
void NoteChange();
// Reads the numbers again if NoteChange told of a change since they were last read.
void CatchUpWatch();
// Whether hDlg is a progress dialog that has not shown both numbers yet.
bool HeldBack(HWND hDlg);
// The same as the numbers were last read (before the changes NoteChange told of since).
bool HeldBackWhenLastRead(HWND hDlg);
// The time line under hDlg, `width` cells wide, its text centred and shortened to fit (see
// terminal::TimeLine); withPercent puts the percentage first, for a terminal that cannot show the
// dialog. With the whole disc's progress set (a track of sondrift-disc's rip), a second line
// under it shows the disc's (see terminal::DiscLine). nullopt for a dialog that is not the
// watched progress dialog or is held back.
std::optional<terminal::Picture> TimeLinePicture(HWND hDlg, int width, bool withPercent = false);
// The lines TimeLinePicture draws: 1, or 2 with the disc's line.
int TimeLineRows();
// Whether the watched dialog shows numbers not logged yet (and the log goes somewhere).
bool ProgressToLog();
// Logs the watched dialog's numbers if they changed since its last record (at each drain).
void LogShownProgress();

}  // namespace win16
