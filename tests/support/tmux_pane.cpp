/*
 * Runs a command in a detached tmux session and drives it through shell commands that share the
 * prefix tmux_. The prefix names a server socket by process and pane number and skips the user's
 * configuration, which keeps panes apart from each other and from a developer's own tmux. The
 * destructor kills that server.
 */
#include "tests/support/tmux_pane.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace sondrift_tests {

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Inside single quotes the shell expands nothing, so only the quote itself needs care: it's
// becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool HaveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

namespace {
int g_servers = 0;  // each pane a server of its own, also within one process
}  // namespace

TmuxPane::TmuxPane(const std::string& command, int columns, int rows)
    : tmux_("env -u TMUX tmux -L sondrift-test-" + std::to_string(getpid()) + "-" + std::to_string(g_servers++) +
            " -f /dev/null ") {
  std::system((tmux_ + "new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
               " -s t " + Quoted(command))
                  .c_str());
}

TmuxPane::~TmuxPane() { std::system((tmux_ + "kill-server >/dev/null 2>&1").c_str()); }

std::string TmuxPane::Capture(bool escapes) {
  return Shell(tmux_ + "capture-pane -p " + (escapes ? "-e " : "") + "-t t");
}

std::string TmuxPane::Format(const std::string& format) {
  std::string v = Shell(tmux_ + "display-message -p -t t " + Quoted(format));
  while (!v.empty() && v.back() == '\n') v.pop_back();
  return v;
}

// `keys` goes in unquoted, so that the shell splits "Down Enter" into two key names; Type quotes
// its text and passes -l, so that tmux sends it literally.
void TmuxPane::Keys(const std::string& keys) { std::system((tmux_ + "send-keys -t t " + keys).c_str()); }

void TmuxPane::Type(const std::string& text) {
  std::system((tmux_ + "send-keys -t t -l " + Quoted(text)).c_str());
}

void TmuxPane::Resize(int columns, int rows) {
  std::system((tmux_ + "resize-window -t t -x " + std::to_string(columns) + " -y " + std::to_string(rows)).c_str());
}

std::string TmuxPane::WaitFor(const std::string& text, int timeoutMs) {
  std::string pane;
  // The pane is captured before the time is checked, so a timeout of 0 still looks once. After a
  // timeout the last capture comes back without the text, which the caller must check for.
  for (int waited = 0;; waited += 50) {
    pane = Capture();
    if (pane.find(text) != std::string::npos || waited >= timeoutMs) return pane;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace sondrift_tests
