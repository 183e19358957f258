/*
 * Turns a dialog template into window records, the dialog first and then its controls as children,
 * sends the procedure WM_INITDIALOG after the controls are added, and then refreshes the display.
 */
#include "platform/win16/dialog.h"

#include "platform/win16/display.h"
#include "platform/win16/messages.h"
#include "platform/win16/resources.h"

DLGPROC MakeProcInstance(DLGPROC lpProc, HINSTANCE) { return lpProc; }

HWND CreateDialog(HINSTANCE hInstance, LPCSTR lpszTemplate, HWND hWndOwner, DLGPROC lpDialogFunc) {
  const win16::DialogTemplate* t = win16::FindDialogTemplate(hInstance, lpszTemplate);
  if (t == nullptr) return 0;
  constexpr int k = win16::kPixelsPerDialogUnit;

  win16::Window dlg;
  dlg.owner = hWndOwner;
  dlg.className = "DIALOG";
  dlg.text = t->caption;
  dlg.style = t->style;
  dlg.x = t->x * k;
  dlg.y = t->y * k;
  dlg.width = t->cx * k;
  dlg.height = t->cy * k;
  dlg.proc = lpDialogFunc;
  dlg.surface = win16::Surface(dlg.width, dlg.height, win16::kWhite);
  const HWND hDlg = win16::AddWindow(std::move(dlg));
  if (hDlg == 0) return 0;

  HWND hFocus = 0;
  for (const win16::ControlTemplate& c : t->controls) {
    win16::Window w;
    w.parent = hDlg;
    w.id = static_cast<WORD>(c.id);
    w.className = c.className;
    w.text = c.text;
    w.style = c.style;
    w.x = c.x * k;
    w.y = c.y * k;
    w.width = c.cx * k;
    w.height = c.cy * k;
    w.surface = win16::Surface(w.width, w.height, win16::kWhite);
    const HWND h = win16::AddWindow(std::move(w));
    // A control that could not be added has handle 0, so the next WS_TABSTOP control can still
    // take the focus.
    if (hFocus == 0 && (c.style & WS_TABSTOP) != 0) hFocus = h;
  }
  // dlg was moved from, so the focus goes into the stored record, found by handle; it stays 0
  // without a tab stop.
  if (win16::Window* d = win16::FindWindowRecord(hDlg)) d->focus = hFocus;
  if (lpDialogFunc != nullptr) lpDialogFunc(hDlg, WM_INITDIALOG, hFocus, 0);
  // With a dialog now present, this also starts catching Ctrl-C.
  win16::RefreshDisplay();
  return hDlg;
}
