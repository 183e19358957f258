/*
 * Keeps every window in one process-wide table, keyed by handle, and answers the handle-based
 * calls from it. AddWindow stores a record and links it either to its parent or to the top-level
 * list; DestroyWindow tells the window's procedure, then unlinks the whole subtree. Dialog item
 * calls go through Child, which searches a dialog's direct children by identifier.
 */
#include "platform/win16/window.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/win16/display.h"
#include "platform/win16/message_queue.h"
#include "platform/win16/messages.h"

namespace win16 {
namespace {

struct WindowTable {
  // Owns the records, so the raw pointers in childRecords are good only until Unlink erases the
  // entry here.
  std::unordered_map<HWND, std::unique_ptr<Window>> windows;
  std::vector<HWND> topLevel;
  HWND next = 0x2000;
};

WindowTable& Table() {
  static WindowTable table;
  return table;
}

Window* Child(HWND hDlg, int nId) {
  Window* dlg = FindWindowRecord(hDlg);
  if (dlg == nullptr) return nullptr;
  // The cast lets an nId of -1 match the stored 0xFFFF; with duplicate identifiers the child
  // created first wins.
  for (Window* w : dlg->childRecords)
    if (w->id == static_cast<WORD>(nId)) return w;
  return nullptr;
}

void Unlink(HWND hWnd) {
  WindowTable& t = Table();
  Window* w = FindWindowRecord(hWnd);
  if (w == nullptr) return;
  // A copy, because each recursive call erases its own handle from w->children while this loop
  // runs.
  const std::vector<HWND> children = w->children;
  for (HWND c : children) Unlink(c);
  // Both of the parent's lists must lose the window before the table entry goes, since that erase
  // frees w.
  if (Window* parent = FindWindowRecord(w->parent)) {
    std::erase(parent->children, hWnd);
    std::erase(parent->childRecords, w);
  }
  std::erase(t.topLevel, hWnd);
  DropMessagesFor(hWnd);
  t.windows.erase(hWnd);
}

}  // namespace

HWND AddWindow(Window window) {
  WindowTable& t = Table();
  // The cap stays well below the number of 16-bit handles, so the search for a free one ends.
  if (t.windows.size() >= 0xD000) return 0;
  while (t.next == 0 || t.windows.contains(t.next)) t.next = static_cast<HWND>(t.next + 1);
  const HWND h = t.next;
  t.next = static_cast<HWND>(t.next + 1);
  window.hwnd = h;
  const HWND parent = window.parent;
  Window* record = t.windows.emplace(h, std::make_unique<Window>(std::move(window))).first->second.get();
  // A parent handle that names no window also makes the new window top-level, placed last and so
  // topmost.
  if (Window* p = FindWindowRecord(parent)) {
    p->children.push_back(h);
    p->childRecords.push_back(record);
  } else {
    t.topLevel.push_back(h);
  }
  return h;
}

Window* FindWindowRecord(HWND hWnd) {
  const auto it = Table().windows.find(hWnd);
  return it == Table().windows.end() ? nullptr : it->second.get();
}

const std::vector<HWND>& TopLevelWindows() { return Table().topLevel; }

void WindowChanged(HWND) { ShowChange(); }

}  // namespace win16

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
  const win16::Window* w = win16::FindWindowRecord(hWnd);
  if (w == nullptr || lpRect == nullptr) return FALSE;
  *lpRect = RECT{0, 0, static_cast<std::int16_t>(w->width), static_cast<std::int16_t>(w->height)};
  return TRUE;
}

HWND GetDlgItem(HWND hDlg, int nId) {
  const win16::Window* w = win16::Child(hDlg, nId);
  return w == nullptr ? 0 : w->hwnd;
}

BOOL SetDlgItemText(HWND hDlg, int nId, LPCSTR lpszText) {
  win16::Window* w = win16::Child(hDlg, nId);
  if (w == nullptr) return FALSE;
  w->text = lpszText == nullptr ? "" : lpszText;
  w->surface.Fill(win16::kWhite);
  w->drawnOn = false;
  win16::WindowChanged(w->hwnd);
  return TRUE;
}

int GetDlgItemText(HWND hDlg, int nId, LPSTR lpszText, int nMax) {
  const win16::Window* w = win16::Child(hDlg, nId);
  if (lpszText == nullptr || nMax <= 0) return 0;
  // A missing control reads as empty text. With 10 characters and an nMax of 8, 7 are copied and
  // the NUL takes the eighth byte.
  const std::size_t n = w == nullptr ? 0 : std::min<std::size_t>(w->text.size(), static_cast<std::size_t>(nMax - 1));
  if (n > 0) std::memcpy(lpszText, w->text.data(), n);
  lpszText[n] = '\0';
  return static_cast<int>(n);
}

BOOL IsWindow(HWND hWnd) { return win16::FindWindowRecord(hWnd) != nullptr ? TRUE : FALSE; }

BOOL DestroyWindow(HWND hWnd) {
  win16::Window* w = win16::FindWindowRecord(hWnd);
  if (w == nullptr) return FALSE;
  // Called while the window and its children are still in the table, so the procedure can read
  // their texts.
  if (w->proc != nullptr) w->proc(hWnd, WM_DESTROY, 0, 0);
  win16::FlushDisplay();  // its last looks (a run's 100 %) are shown before it goes
  win16::Unlink(hWnd);
  win16::RefreshDisplay();
  return TRUE;
}
