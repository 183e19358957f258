#include "platform/win16/user.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/terminal/signals.h"
#include "platform/terminal/tty.h"
#include "platform/win16/display.h"
#include "platform/win16/window.h"

HWND GetTopWindow(HWND hWnd) {
  if (hWnd != 0) {
    const win16::Window* w = win16::FindWindowRecord(hWnd);
    return w == nullptr || w->children.empty() ? 0 : w->children.front();
  }
  const std::vector<HWND>& top = win16::TopLevelWindows();
  return top.empty() ? 0 : top.back();
}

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

namespace {

bool bAnswerAtOnce = false;

std::vector<std::string>& Shown() {
  static std::vector<std::string> shown;
  return shown;
}

// One line, so that a message box's two-line texts stay on one line of a log.
std::string OneLine(const std::string& caption, const std::string& text) {
  std::string line = caption + ": " + text;
  for (char& c : line)
    if (c == '\n') c = ' ';
  return line;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

terminal::Picture MessageBoxPicture(std::string_view text, std::string_view caption) {
  const std::vector<std::string> lines = Lines(std::string(text));
  std::size_t inner = std::max<std::size_t>(caption.size() + 4, 10);
  for (const std::string& l : lines) inner = std::max(inner, l.size() + 4);
  terminal::Picture pic(static_cast<int>(inner) + 2, static_cast<int>(lines.size()) + 5);
  pic.Frame(caption);
  for (std::size_t i = 0; i < lines.size(); ++i) pic.Text(3, 2 + static_cast<int>(i), lines[i]);
  terminal::Cell focused;
  focused.reverse = true;
  pic.Text((pic.Width() - 6) / 2, pic.Height() - 2, "[ OK ]", focused);
  return pic;
}

}  // namespace

void AnswerMessageBoxesAtOnce(bool atOnce) { bAnswerAtOnce = atOnce; }
const std::vector<std::string>& ShownMessageBoxes() { return Shown(); }
}  // namespace win16

int MessageBox(HWND hWndOwner, LPCSTR lpszText, LPCSTR lpszCaption, UINT wStyle) {
  if (win16::Hook()) return win16::Hook()(hWndOwner, lpszText, lpszCaption, wStyle);
  const std::string text = lpszText == nullptr ? "" : lpszText;
  const std::string caption = lpszCaption == nullptr ? "" : lpszCaption;
  const std::string line = win16::OneLine(caption, text);
  win16::Shown().push_back(line);
  if (terminal::Tty* tty = win16::bAnswerAtOnce ? nullptr : terminal::Controlling()) {
    win16::SetModalPicture(win16::MessageBoxPicture(text, caption));
    // OK is the only button and has the focus: Enter, Space, Esc or 'o' close the box, and so
    // does Ctrl-C while a dialog catches it (the dialog still gets its Cancel).
    for (bool done = false; !done && !tty->Gone();) {
      win16::RefreshDisplay();  // the time line goes on; a resize or a continue draws anew
      for (const char k : tty->WaitInput(200))
        if (k == '\r' || k == '\n' || k == ' ' || k == '\x1b' || k == 'o' || k == 'O') done = true;
      if (terminal::InterruptPending()) done = true;  // the flag stays for the dialog
    }
    win16::SetModalPicture(std::nullopt);
    if (!tty->Gone()) return IDOK;
    // The terminal hung up under the box: the text goes where it goes without one.
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  return IDOK;
}
