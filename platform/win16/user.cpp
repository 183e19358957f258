#include "platform/win16/user.h"

#include <cstdio>
#include <string>

HWND GetTopWindow(HWND) { return 0; }

namespace win16 {
MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  MessageBoxHook old = std::move(Hook());
  Hook() = std::move(hook);
  return old;
}
}  // namespace win16

int MessageBox(HWND hWndOwner, LPCSTR lpszText, LPCSTR lpszCaption, UINT wStyle) {
  if (win16::Hook()) return win16::Hook()(hWndOwner, lpszText, lpszCaption, wStyle);
  // One line, so that a message box's two-line texts stay on one line of the log.
  std::string line = std::string(lpszCaption) + ": " + lpszText;
  for (char& c : line)
    if (c == '\n') c = ' ';
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  return IDOK;
}
