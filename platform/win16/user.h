// Windows 3.1 window manager services that KELP calls: the top window and message boxes. The
// dialog manager, the message queue and GDI have headers of their own (dialog.h,
// message_queue.h, gdi.h), and windows.h includes them all.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win16/types.h"

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr int IDOK = 1;

// The topmost top-level window when hWnd is 0 (no parent), else hWnd's first child; 0 when
// there is none.
HWND GetTopWindow(HWND hWnd);

// A modal message box owned by hWndOwner. With a controlling terminal it is drawn there (below
// any dialog) and waits for OK (Enter, Space, Esc or 'o'); without one it writes
// "caption: text" as one line on standard error and returns at once, as it does on a terminal
// too when the boxes are answered at once. Returns IDOK.
int MessageBox(HWND hWndOwner, LPCSTR lpszText, LPCSTR lpszCaption, UINT wStyle);

namespace win16 {
// Test seam: while set, MessageBox calls the hook instead of showing anything and returns what
// it returns. Returns the previous hook.
using MessageBoxHook = std::function<int(HWND, std::string_view text, std::string_view caption, UINT)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// Whether no box waits for a key (an unattended run: SONDRIFT_UNATTENDED): each is answered OK
// at once, its text on standard error. Off until set.
void AnswerMessageBoxesAtOnce(bool atOnce);

// The boxes shown so far in this process, each as its one line "caption: text" (line ends as
// spaces), in order: for the run record, so that a program running this one learns of them.
const std::vector<std::string>& ShownMessageBoxes();
}  // namespace win16
