#include "platform/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/terminal/signals.h"

namespace terminal {
namespace {

bool g_enabled = true;

// The state the async-signal-safe restore needs, kept outside any object.
int g_fd = -1;
struct termios g_saved;
volatile bool g_modesChanged = false;

constexpr char kRestore[] = "\x1b" "8" "\x1b[J\x1b[?25h";  // back to the start, erase, cursor on

void RestoreModes() {
  if (!g_modesChanged) return;
  g_modesChanged = false;
  ssize_t ignored = write(g_fd, kRestore, sizeof kRestore - 1);
  (void)ignored;
  tcsetattr(g_fd, TCSANOW, &g_saved);
}

void EnterCbreak(int fd) {
  if (g_modesChanged) return;
  if (tcgetattr(fd, &g_saved) != 0) return;
  struct termios raw = g_saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  SetExitRestore(RestoreModes);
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

int Tty::Columns() const {
  struct winsize ws {};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

void Tty::Show(const std::vector<Picture>& pictures) {
  int lines = 0;
  for (const Picture& p : pictures) lines += p.Height();
  if (lines == 0) return Clear();
  EnterCbreak(fd_);
  std::string out;
  if (reserved_ == 0) out += "\x1b[?25l\r\x1b" "7";  // hide the cursor; this line is the start
  if (lines > reserved_) {
    // Newlines scroll the screen where needed; then back up and remember the start again.
    out += "\x1b" "8" + std::string(static_cast<std::size_t>(lines - 1), '\n');
    if (lines > 1) out += "\x1b[" + std::to_string(lines - 1) + "A";
    out += "\r\x1b" "7";
    reserved_ = lines;
  }
  out += "\x1b" "8";
  const int columns = Columns();
  int row = 0;
  for (const Picture& p : pictures)
    for (int y = 0; y < p.Height(); ++y, ++row) {
      if (row > 0) out += "\n";
      out += "\r" + p.RenderRow(y, columns) + "\x1b[K";
    }
  // Lines left over from a taller picture before.
  if (row < reserved_) out += "\n\r\x1b[J";
  if (out == shown_) return;  // the same picture again: nothing to write
  shown_ = out;
  Write(out);
}

void Tty::Clear() {
  if (reserved_ == 0 && !g_modesChanged) return;
  reserved_ = 0;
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
    const char* setting = std::getenv("SONDRIFT_TERMINAL");
    if (setting != nullptr && std::strcmp(setting, "none") == 0) return nullptr;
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
