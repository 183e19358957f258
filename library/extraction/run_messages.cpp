/*
 * Fills the returned RunEnd before the box opens and words the box from its szReason, so the
 * message and the returned ending give the same reason.
 */
#include "library/extraction/run_messages.h"

#include <string>

#include "platform/win16/windows.h"

void ShowStopBox(LPCSTR lpszText, LPCSTR lpszCaption) {
  MessageBox(GetTopWindow(0), lpszText, lpszCaption, MB_ICONHAND);
}

RunEnd StopForFile(WORD wHow, LONG lSector, LPCSTR lpszVerb, LPCSTR lpszFile, LPCSTR lpszNote) {
  RunEnd end{wHow, lSector, 0, win16::LastFileErrorText() + lpszNote};
  const std::string text = std::string("Cannot ") + lpszVerb + " " + lpszFile + ".\n" + end.szReason;
  ShowStopBox(text.c_str(), "File error");
  return end;
}
