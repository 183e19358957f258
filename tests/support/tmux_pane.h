// A tmux server of its own with one pane running a command, for tests of what a person sees on
// a real terminal. Tests using it skip when tmux is not installed (HaveTmux).
#pragma once

#include <string>

namespace sondrift_tests {

// Output of a shell command.
std::string Shell(const std::string& command);
// Quoted for sh, so that the text reaches a command as it stands.
std::string Quoted(const std::string& s);
bool HaveTmux();

class TmuxPane {
 public:
  // A columns x rows pane running `command` (through sh).
  explicit TmuxPane(const std::string& command, int columns = 100, int rows = 30);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // What the pane shows; with escapes, its colours and attributes as SGR sequences.
  std::string Capture(bool escapes = false);
  // A tmux format of the pane, e.g. "#{pane_pid}".
  std::string Format(const std::string& format);
  // Keys as tmux names them ("Escape", "C-z", "Enter").
  void Keys(const std::string& keys);
  // Text typed as it stands.
  void Type(const std::string& text);
  void Resize(int columns, int rows);
  // Captures until the pane shows `text`, for up to timeoutMs; the last capture.
  std::string WaitFor(const std::string& text, int timeoutMs = 60000);

 private:
  std::string tmux_;
};

}  // namespace sondrift_tests
