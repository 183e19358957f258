// The application message queue. Input from the terminal and Ctrl-C reach it while a dialog
// exists: Esc, 'c' and Ctrl-C as a click on the topmost dialog's Cancel button (WM_COMMAND with
// IDCANCEL), Enter and Space as a click on its focused button. PeekMessage collects that input
// before it looks at the queue, without waiting.
#pragma once

#include "platform/win16/types.h"
#include "platform/win16/window.h"

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// Appends a message for hWnd. FALSE when hWnd names no window.
BOOL PostMessage(HWND hWnd, UINT wMsg, WPARAM wParam, LPARAM lParam);

// The first queued message for hWnd and its children (any window when 0) whose number lies in
// [wMsgFilterMin, wMsgFilterMax] (every message when both are 0) goes to *lpMsg, and is removed
// with PM_REMOVE. Returns whether there was one; never waits.
BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);

// Key messages would become character messages here; the terminal's keys arrive as commands
// already, so there is nothing to translate. Returns FALSE.
BOOL TranslateMessage(const MSG* lpMsg);

// Hands the message to its window's procedure (a dialog's procedure for a dialog) and returns
// the procedure's result; 0 when the window has none or is gone.
LONG DispatchMessage(const MSG* lpMsg);

namespace win16 {
// Forgets the queued messages of a window being destroyed.
void DropMessagesFor(HWND hWnd);
}  // namespace win16
