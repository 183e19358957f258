/*
 * Starts a program with fork and execve, its standard streams on pipes and, if asked, a
 * pseudo-terminal as its controlling terminal. A single poll loop then feeds the input, collects
 * the output and fires the interrupt or the action once the awaited text has appeared. The loop
 * ends when both standard output and standard error are closed; only then are the remaining
 * descriptors closed and the exit status collected. Arguments and environment are built before the
 * fork, so the child only makes system calls on its way to execve.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <csignal>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace sondrift_tests {

std::string SondriftPath() { return SONDRIFT_BINARY; }
std::string SondriftDiscPath() { return SONDRIFT_DISC_BINARY; }

ProgramRun RunSondrift(const std::string& drive, const std::string& answers, const std::filesystem::path& folder,
                       ProgramOptions options) {
  if (!drive.empty()) options.env["SONDRIFT_DRIVE"] = drive;
  if (!answers.empty()) options.input = answers;
  if (!folder.empty()) options.workingDirectory = folder.string();
  return RunProgram(SondriftPath(), options);
}

void RunningProgram::HangUp() {
  // A second call does nothing, so an action may hang up and RunProgram can still call this at the
  // end.
  if (terminalMaster < 0) return;
  close(terminalMaster);
  terminalMaster = -1;
}

// Whether `args` ask sondrift-disc for a rip (not --info, --help, --version) that names neither
// a format nor a template.
bool IsThirtyTwoKilohertzRip(const std::string& path, const std::vector<std::string>& args) {
  if (path != SondriftDiscPath()) return false;
  // rfind(..., 0) matches a prefix, so "--format=flac" counts as well as a separate "--format".
  for (const std::string& arg : args)
    if (arg == "--info" || arg == "--verify" || arg == "-h" || arg == "--help" || arg == "--version" || arg.rfind("--format", 0) == 0 ||
        arg.rfind("--name", 0) == 0 || arg == "--")
      return false;
  return true;
}

ProgramRun RunProgram(const std::string& path, const ProgramOptions& options) {
  int in[2], out[2], err[2];
  // With O_CLOEXEC the program keeps only the copies that dup2 makes on 0, 1 and 2. If it
  // inherited the write end of its own input, it would never see the end of that input.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    throw std::runtime_error("pipe");

  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) env[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
  }
  // Merged after the inherited variables, so that a setting of the run wins over one of the same
  // name.
  for (const auto& [k, v] : options.env) env[k] = v;
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp, argv;
  // These pointers lead into the strings themselves, so envStrings must not grow or change from
  // here on; the same goes for args below.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{path};
  if (IsThirtyTwoKilohertzRip(path, options.args)) args.insert(args.end(), {"--format", "wav32"});
  args.insert(args.end(), options.args.begin(), options.args.end());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The terminal: the master side stays here; so does a slave descriptor, so that the master
  // reads nothing but what the program draws until it is hung up.
  RunningProgram running;
  int slave = -1;
  std::string slaveName;
  if (options.withTerminal) {
    running.terminalMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (running.terminalMaster < 0 || grantpt(running.terminalMaster) || unlockpt(running.terminalMaster))
      throw std::runtime_error("pseudo-terminal");
    slaveName = ptsname(running.terminalMaster);
    slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) throw std::runtime_error("pseudo-terminal slave");
    // A new pseudo-terminal has no size of its own, so it gets the usual 24 rows of 80 columns.
    struct winsize ws {};
    ws.ws_row = 24;
    ws.ws_col = 80;
    ioctl(running.terminalMaster, TIOCSWINSZ, &ws);
  }

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // Its own session: no controlling terminal, as in CI, unless it is given one.
    setsid();
    // Only a session leader can take a controlling terminal, so this has to follow setsid. The
    // exit statuses 121 and up tell which step failed before the program ran: here 124, and 127
    // for execve.
    if (slave >= 0 && ioctl(slave, TIOCSCTTY, 0) != 0) _exit(124);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
    if (options.fileSizeLimit >= 0) {
      // A file that reaches the limit takes no more bytes, as a full disk does (with the signal
      // that would end the program ignored, the write fails with EFBIG).
      signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(123);
    }
    // The user goes last: once setuid has given root up, the groups could no longer be changed.
    if (options.dropRoot && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(125);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  running.pid = pid;
  // The child's ends must be closed here too; while this process held a write end of the output
  // pipes, they would never report their end and the loop below would not finish.
  close(in[0]);
  close(out[1]);
  close(err[1]);

  ProgramRun run;
  std::size_t written = 0;
  int inFd = in[1];
  int heldInput = -1;  // keepInputOpen: the write end, kept after the input is written
  if (options.input.empty()) {
    if (options.keepInputOpen) heldInput = inFd;
    else close(inFd);
    inFd = -1;
  } else {
    // A blocking write of a long input could wait for the program while the program waits for its
    // full output pipe to be emptied.
    fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  // A program may end without reading all its input; the write then fails with EPIPE instead of
  // ending the test process.
  signal(SIGPIPE, SIG_IGN);
  bool outOpen = true, errOpen = true;
  bool interrupted = false, acted = false;
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> actAt;
  bool terminalOpen = running.terminalMaster >= 0;
  while (outOpen || errOpen) {
    pollfd fds[4];
    int n = 0;
    if (outOpen) fds[n++] = {out[0], POLLIN, 0};
    if (errOpen) fds[n++] = {err[0], POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    if (terminalOpen && running.terminalMaster >= 0) fds[n++] = {running.terminalMaster, POLLIN, 0};
    // The action waits for its moment while the program's output is still collected.
    int timeoutMs = -1;
    if (actAt) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*actAt - Clock::now()).count();
      // Less than a millisecond left is cut to 0 and counts as due. If the program closes both
      // outputs before that, the loop ends and the action does not run.
      if (left <= 0) {
        actAt.reset();
        options.action(running);
        continue;  // the action may have closed a descriptor: poll afresh
      }
      timeoutMs = static_cast<int>(left);
    }
    // After EINTR the revents are still the zeros set above, so the pass handles nothing and the
    // loop polls again.
    if (poll(fds, static_cast<nfds_t>(n), timeoutMs) < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == inFd) {
        const ssize_t w = write(inFd, options.input.data() + written, options.input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // Done when all is written or the program no longer reads. Closing the pipe is what gives
        // the program its end of input; with keepInputOpen that waits until the outputs are
        // closed.
        if (w < 0 || written == options.input.size()) {
          if (options.keepInputOpen && w >= 0) heldInput = inFd;
          else close(inFd);
          inFd = -1;
        }
        continue;
      }
      if (fds[i].fd == running.terminalMaster) {
        char buf[65536];
        const ssize_t r = read(fds[i].fd, buf, sizeof buf);
        if (r > 0) run.terminal.append(buf, static_cast<std::size_t>(r));
        else if (r == 0 || (errno != EINTR && errno != EAGAIN)) terminalOpen = false;
        continue;
      }
      char buf[65536];
      const ssize_t r = read(fds[i].fd, buf, sizeof buf);
      std::string& sink = fds[i].fd == out[0] ? run.out : run.err;
      if (r > 0) {
        sink.append(buf, static_cast<std::size_t>(r));
        // The search covers all the output so far, so a text split over two reads is found;
        // `interrupted` keeps later output from sending a second signal.
        if (!interrupted && !options.interruptWhenOutputHas.empty() &&
            run.out.find(options.interruptWhenOutputHas) != std::string::npos) {
          if (options.interruptDelayMs > 0) usleep(static_cast<useconds_t>(options.interruptDelayMs) * 1000);
          kill(pid, SIGINT);
          interrupted = true;
        }
        if (!acted && options.action && !options.actWhenOutputHas.empty() &&
            run.out.find(options.actWhenOutputHas) != std::string::npos) {
          // Only the time is noted here; the action runs from the top of the loop, so output is
          // still read during the delay.
          actAt = Clock::now() + std::chrono::milliseconds(options.actionDelayMs);
          acted = true;
        }
      } else {
        (fds[i].fd == out[0] ? outOpen : errOpen) = false;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  // Closed before waitpid, since a program that still waits for input after closing its outputs
  // would otherwise never end.
  if (heldInput >= 0) close(heldInput);
  running.HangUp();
  if (slave >= 0) close(slave);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // One of the two applies: after a signal exitStatus stays -1, after a normal exit signal stays
  // 0.
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace sondrift_tests
