// Runs a built program the way a user does, with settings in its environment and answers on its
// standard input, and collects what it wrote and how it ended.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sondrift_tests {

struct ProgramRun {
  std::string out;
  std::string err;
  int exitStatus = -1;  // -1 when it did not exit normally
  int signal = 0;
  std::string terminal;  // what it drew on its terminal (withTerminal), until a hang-up
};

// The running program, as an action sees it.
struct RunningProgram {
  pid_t pid = 0;
  int terminalMaster = -1;  // withTerminal: the terminal's master side, until HangUp
  // Closes the terminal's master side: the terminal hangs up, the kernel sends SIGHUP.
  void HangUp();
};

// Every member has a default, so that a run can name only what it sets: {.args = ..., .env = ...}.
struct ProgramOptions {
  std::vector<std::string> args{};
  std::map<std::string, std::string> env{};  // added to (or replacing) the inherited environment
  std::string input{};
  std::string workingDirectory{};  // empty: the current one
  // When standard output first contains this text, the program gets SIGINT (Ctrl-C) once,
  // interruptDelayMs later.
  std::string interruptWhenOutputHas{};
  int interruptDelayMs = 0;
  // When standard output first contains this text, `action` runs once, actionDelayMs later.
  std::string actWhenOutputHas{};
  int actionDelayMs = 0;
  std::function<void(RunningProgram&)> action{};
  // When the tests run as root, the program runs as user and group nobody (65534), so that file
  // permissions apply to it; the working directory must then be open to it.
  bool dropRoot = false;
  // A pseudo-terminal becomes the program's controlling terminal (standard input, output and
  // error stay pipes); what it draws there is collected in ProgramRun::terminal.
  bool withTerminal = false;
  // When not negative, the program may write files of at most this many bytes; a write past it
  // fails as on a full disk.
  long fileSizeLimit = -1;
  // Standard input stays open after `input` until the program ends, as a terminal's would.
  bool keepInputOpen = false;
};

// A rip of this build's sondrift-disc (not --info, --verify, the help or the version) that names
// no --format or --name (nor "--") gets
// --format wav32 first: the suite's tests of the rip's machinery (resume, the lock, the sheet,
// the playlist, signals) keep sondrift's 32 kHz files, as before exact copies; the tests of the
// default FLAC copies name their format.
ProgramRun RunProgram(const std::string& path, const ProgramOptions& options);

// The sondrift and sondrift-disc binaries of this build.
std::string SondriftPath();
std::string SondriftDiscPath();

// A run of this build's sondrift on `drive` (SONDRIFT_DRIVE: an image's sheet, a device node,
// "demo", "none") with `answers` on standard input, started in `folder`; each of the three, when
// empty, is left as `options` has it (the drive then as the tests' environment sets it: the demo
// disc). `options` gives the rest: other settings, arguments, signals.
ProgramRun RunSondrift(const std::string& drive, const std::string& answers, const std::filesystem::path& folder,
                       ProgramOptions options = {});

}  // namespace sondrift_tests
