// Runs a built program the way a user does, with settings in its environment and answers on its
// standard input, and collects what it wrote and how it ended.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace sondrift_tests {

struct ProgramRun {
  std::string out;
  std::string err;
  int exitStatus = -1;  // -1 when it did not exit normally
  int signal = 0;
};

struct ProgramOptions {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // added to (or replacing) the inherited environment
  std::string input;
  std::string workingDirectory;  // empty: the current one
  // When standard output first contains this text, the program gets SIGINT (Ctrl-C) once,
  // interruptDelayMs later.
  std::string interruptWhenOutputHas;
  int interruptDelayMs = 0;
};

ProgramRun RunProgram(const std::string& path, const ProgramOptions& options);

// The sondrift binary of this build.
std::string SondriftPath();

}  // namespace sondrift_tests
