#include "platform/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/terminal/job_control.h"
#include "platform/terminal/signals.h"

namespace terminal {
namespace {

bool g_enabled = false;  // until the machine boots with its settings

// The state the async-signal-safe restore needs, kept outside any object.
int g_fd = -1;
struct termios g_saved;
volatile bool g_modesChanged = false;
volatile bool g_drawing = false;  // a picture is being written: the cursor may be inside it

// Between pictures the cursor stands at the start of the first line shown; while one is being
// written, the start is the saved cursor position. From there: erase to the end, cursor on.
constexpr char kErase[] = "\r\x1b[J\x1b[?25h";
constexpr char kEraseWhileDrawing[] = "\x1b" "8" "\x1b[J\x1b[?25h";

void RestoreModes() {
  if (!g_modesChanged) return;
  g_modesChanged = false;
  ssize_t ignored = g_drawing ? write(g_fd, kEraseWhileDrawing, sizeof kEraseWhileDrawing - 1)
                              : write(g_fd, kErase, sizeof kErase - 1);
  (void)ignored;
  tcsetattr(g_fd, TCSANOW, &g_saved);
}

// What was drawn for the old width goes at once; the cursor stays hidden and the modes as they
// are until the next picture. Not while a picture is being written: that one follows at once.
void EraseForResize() {
  if (!g_modesChanged || g_drawing) return;
  ssize_t ignored = write(g_fd, "\r\x1b[J", 4);
  (void)ignored;
}

void EnterCbreak(int fd) {
  if (g_modesChanged) return;
  if (tcgetattr(fd, &g_saved) != 0) return;
  struct termios raw = g_saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // Ctrl-C stays a signal, but the line discipline must not drop the picture still queued for
  // the terminal when it comes: a half-written frame would leave the cursor where no erase finds it.
  raw.c_lflag |= NOFLSH;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  SetExitRestore(RestoreModes);
  WatchJobControl(RestoreModes, EraseForResize);
  g_modesChanged = true;
  tcsetattr(fd, TCSANOW, &raw);
}

struct Controller {
  std::unique_ptr<Tty> tty;
  bool tried = false;
};

Controller& TheController() {
  static Controller c;
  return c;
}

}  // namespace

void Tty::Write(const std::string& s) {
  std::size_t done = 0;
  while (!gone_ && done < s.size()) {
    const ssize_t n = write(fd_, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EIO) gone_ = true;  // hung up
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

bool LocaleIsUtf8() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* v = std::getenv(variable); v != nullptr && *v != '\0') {
      name = v;
      break;
    }
  if (name == nullptr) return false;
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

int Tty::UsableColumns() const {
  struct winsize ws {};
  const int columns = ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
  return std::max(columns - 1, 1);
}

int Tty::Rows() const {
  struct winsize ws {};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) return ws.ws_row;
  return 24;
}

bool Tty::InForeground() const {
  const pid_t group = tcgetpgrp(fd_);
  return group < 0 || group == getpgrp();
}

void Tty::Show(const std::vector<Picture>& pictures) {
  int lines = 0;
  for (const Picture& p : pictures) lines += p.Height();
  if (lines == 0) return Clear();
  // After a stop the terminal was given back (and the cursor stands on a new line); after a
  // resize what was shown may have been rewrapped: either way all is drawn again.
  const bool resumed = TakeResumed(), resized = TakeResized();
  if (resumed || resized) shown_.clear();
  if (!InForeground()) return;  // a background job leaves the terminal alone
  EnterCbreak(fd_);
  const int columns = UsableColumns();
  std::string out = "\x1b[?25l\r\x1b" "7";  // cursor off; this line is the start
  int row = 0;
  for (const Picture& p : pictures)
    for (int y = 0; y < p.Height(); ++y, ++row) {
      if (row > 0) out += "\n\r";  // scrolls at the bottom of the screen
      out += p.RenderRow(y, columns, ascii_) + "\x1b[K";
    }
  out += "\x1b[J";  // lines left over from a taller picture before
  if (row > 1) out += "\x1b[" + std::to_string(row - 1) + "A";
  out += "\r";
  if (out == shown_) return;  // the same picture again: nothing to write
  shown_ = out;
  g_drawing = true;
  Write(out);
  g_drawing = false;
}

void Tty::Clear() {
  TakeResumed();
  TakeResized();
  if (shown_.empty() && !g_modesChanged) return;
  shown_.clear();
  RestoreModes();
}

std::string Tty::ReadInput() {
  std::string in;
  char buf[64];
  while (!gone_) {
    struct pollfd p {fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) gone_ = true;
    if ((p.revents & POLLIN) == 0 || gone_) break;
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EIO) gone_ = true;
    if (n <= 0) break;
    in.append(buf, static_cast<std::size_t>(n));
  }
  return in;
}

std::string Tty::WaitInput(int timeoutMs) {
  struct pollfd p {fd_, POLLIN, 0};
  if (gone_ || poll(&p, 1, timeoutMs) <= 0) return {};
  return ReadInput();
}

Tty* Controlling() {
  Controller& c = TheController();
  if (!g_enabled) return nullptr;
  if (!c.tried) {
    c.tried = true;
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (!isatty(fd)) {
      close(fd);
      return nullptr;
    }
    g_fd = fd;
    c.tty = std::make_unique<Tty>(fd);
  }
  return c.tty && !c.tty->Gone() ? c.tty.get() : nullptr;
}

void SetTerminalEnabled(bool enabled) { g_enabled = enabled; }

}  // namespace terminal
