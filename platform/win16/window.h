// The window manager: windows by handle, parent and child, top-level order, window texts and
// client rectangles. Positions are in pixels; a dialog unit is 2 x 2 pixels.
#pragma once

#include <string>
#include <vector>

#include "platform/win16/surface.h"
#include "platform/win16/types.h"

struct POINT {
  std::int16_t x;
  std::int16_t y;
};
using LPPOINT = POINT*;

struct RECT {
  std::int16_t left;
  std::int16_t top;
  std::int16_t right;
  std::int16_t bottom;
};
using LPRECT = RECT*;

using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

// The client rectangle of hWnd: (0, 0, width, height) in pixels. FALSE (and *lpRect untouched)
// when hWnd names no window.
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);

// The child of hDlg with the identifier nId (0xFFFF for -1), or 0.
HWND GetDlgItem(HWND hDlg, int nId);

// Sets the text of hDlg's control nId; the control repaints itself, showing the text (whatever
// GDI drew on it before is gone). FALSE when there is no such control.
BOOL SetDlgItemText(HWND hDlg, int nId, LPCSTR lpszText);

// Copies up to nMax - 1 characters of the control's text and a NUL. Returns the count copied.
int GetDlgItemText(HWND hDlg, int nId, LPSTR lpszText, int nMax);

// Destroys hWnd and its children (a dialog's procedure gets WM_DESTROY first) and drops the
// messages queued for them. FALSE when hWnd names no window.
BOOL DestroyWindow(HWND hWnd);

BOOL IsWindow(HWND hWnd);

namespace win16 {

constexpr int kPixelsPerDialogUnit = 2;

struct Window {
  HWND hwnd = 0;
  HWND parent = 0;  // 0 for a top-level window
  HWND owner = 0;
  WORD id = 0;
  std::string className;  // "DIALOG" for dialogs, else the control class in upper case
  std::string text;
  DWORD style = 0;
  int x = 0, y = 0, width = 0, height = 0;  // pixels; children relative to the parent's client
  DLGPROC proc = nullptr;                   // dialogs only
  std::vector<HWND> children;               // in creation order
  std::vector<Window*> childRecords;        // the children's records, in the same order
  HWND focus = 0;                           // dialogs: the control with the focus
  Surface surface;
  bool drawnOn = false;  // GDI drew on the surface since the window last painted itself
};

// Creates a window from a record (its hwnd is assigned) and links it to its parent. Returns
// the handle; 0 when all handles are in use.
HWND AddWindow(Window window);
Window* FindWindowRecord(HWND hWnd);
// Top-level windows, bottom first.
const std::vector<HWND>& TopLevelWindows();
// The window has changed its looks: the display shows it anew.
void WindowChanged(HWND hWnd);

}  // namespace win16
