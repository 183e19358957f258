// The controlling terminal (/dev/tty), where the window system draws: never standard output,
// which belongs to the program's report.
//
// Pictures are drawn from the start of the line the cursor is on (the program's output ends its
// lines, so that is column 0), one below the other, each line one cell short of the terminal's
// width so that none wraps; the screen scrolls if the cursor is near the bottom. Between
// pictures the cursor is kept at the start of the first line, where a terminal that rewraps its
// lines on a resize keeps it too. While anything is shown the terminal is in cbreak mode (no
// echo, keys readable at once; Ctrl-C still raises SIGINT) and the cursor is hidden. Clearing
// erases those lines, leaves the cursor at their start and restores the modes; so does every
// exit path, signals included, and Ctrl-Z before the process stops. A resize erases what is
// shown at once; after it, or after a continue, the next Show draws everything again. A process
// in the background draws nothing. On a terminal whose locale (LC_ALL, else LC_CTYPE, else LANG)
// does not name UTF-8 every picture is drawn in ASCII (Picture::RenderRow).
#pragma once

#include <string>
#include <vector>

#include "platform/terminal/picture.h"

namespace terminal {

// Whether the locale the environment sets for characters (LC_ALL, else LC_CTYPE, else LANG)
// names UTF-8; false for none set (C, POSIX).
bool LocaleIsUtf8();

class Tty {
 public:
  explicit Tty(int fd) : fd_(fd) {}

  // Shows the pictures, replacing what was shown before.
  void Show(const std::vector<Picture>& pictures);
  // Removes what Show drew.
  void Clear();
  // The bytes typed so far, without waiting; empty when none.
  std::string ReadInput();
  // Waits up to timeoutMs for typed bytes (a signal ends the wait early).
  std::string WaitInput(int timeoutMs);
  // Whether the terminal has gone (hung up): from then on drawing and reading do nothing.
  bool Gone() const { return gone_; }
  // The cells a picture's line may take (one short of the width, so that no line wraps), and
  // the lines the screen has: what fits without scrolling the first line away.
  int UsableColumns() const;
  int Rows() const;

 private:
  void Write(const std::string& s);
  bool InForeground() const;
  int fd_;
  bool ascii_ = !LocaleIsUtf8();
  std::string shown_;  // the output of the last Show; empty when nothing is shown
  bool gone_ = false;
};

// The controlling terminal, opened on first use; nullptr when the process has none, when it has
// gone (hung up), or when the terminal is not enabled.
Tty* Controlling();

// Whether the controlling terminal is used: the machine enables it as it boots, unless its
// settings say SONDRIFT_TERMINAL=none; until then, and with false, the process behaves as if it
// had no terminal.
void SetTerminalEnabled(bool enabled);

}  // namespace terminal
