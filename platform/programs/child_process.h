// Running another program of this installation as a child: its answers on its standard input,
// its standard output discarded, our standard error its own (so that it sees the terminal when
// ours is one), and how it ended. What it did, it tells by other means (a record it writes).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace programs {

struct ChildEnding {
  int exitStatus = -1;  // -1 when it was ended by a signal
  int signal = 0;
  int passedOn = 0;     // SIGHUP, SIGTERM or SIGQUIT that we received and passed on to it, else 0
};

// Runs `program` (a path; no search of PATH) with `args` (argv[1]...), in our environment with
// the variables of `setEnv` set, `input` (at most a pipe's capacity, 64 KiB) on its standard
// input. While it runs, Ctrl-C is its own: we ignore it, it gets the default handling; a SIGHUP,
// SIGTERM or SIGQUIT (Ctrl-\, taken as SIGTERM) we get is passed on to it, and the caller decides
// what to do once it has ended. The child dies with this process: a SIGKILL reaches it when we
// end, however we end, so that no child writes after its parent is gone (a descriptor it
// inherits, such as a lock's, is then held until it is gone too). A one-line reason when it
// cannot be started or waited for; a program that cannot be executed ends with exit status 127,
// as from a shell. A non-empty `folder` is the child's working folder (127 when it cannot enter it).
platform::Result<ChildEnding> RunChild(const std::string& program, const std::vector<std::string>& args,
                                       const std::vector<std::pair<std::string, std::string>>& setEnv,
                                       std::string_view input, const std::string& folder = {});

// For its lifetime, SIGHUP, SIGTERM and SIGQUIT do not end the process: the first one that comes is kept
// and passed on to every child RunChild runs meanwhile (one started after it came is sent it at
// once), so that a program running children one after another ends by it when it chooses,
// between two children as during one. A Ctrl-C (SIGINT) that comes while no child runs is kept
// too: while a child runs, Ctrl-C is the child's own (see RunChild). One watch at a time; the
// handlers before it come back.
class EndingSignalWatch {
 public:
  EndingSignalWatch();
  ~EndingSignalWatch();
  EndingSignalWatch(const EndingSignalWatch&) = delete;
  EndingSignalWatch& operator=(const EndingSignalWatch&) = delete;
  // The SIGHUP, SIGTERM or SIGQUIT that came, or 0.
  int Received() const;
  // Whether a Ctrl-C came between two children.
  bool Interrupted() const;
};

// The path of `name` in the folder of the running executable (empty when that folder is unknown).
std::string ProgramBesideSelf(const std::string& name);

}  // namespace programs
