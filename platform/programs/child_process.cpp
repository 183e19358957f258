#include "platform/programs/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

extern char** environ;

namespace programs {
namespace {

// A file descriptor closed on every path.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Handles `signals` by `handler` for its lifetime; the handlers before it come back after it.
class ScopedHandlers {
 public:
  ScopedHandlers(void (*handler)(int), std::initializer_list<int> signals) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    saved_.reserve(signals.size());
    for (int s : signals) {
      saved_.push_back({s, {}});
      sigaction(s, &action, &saved_.back().second);
    }
  }
  ~ScopedHandlers() {
    for (const auto& [signal, old] : saved_) sigaction(signal, &old, nullptr);
  }
  ScopedHandlers(const ScopedHandlers&) = delete;
  ScopedHandlers& operator=(const ScopedHandlers&) = delete;

 private:
  std::vector<std::pair<int, struct sigaction>> saved_;
};

// The signals that end a run of children: a hang-up, SIGTERM, and SIGQUIT (Ctrl-\) taken alike.
constexpr std::initializer_list<int> kEndingSignals = {SIGHUP, SIGTERM, SIGQUIT};

// While a child runs, the ending signals are passed on to it and remembered.
volatile sig_atomic_t g_childPid = 0;
volatile sig_atomic_t g_passedOn = 0;
bool g_watching = false;  // an EndingSignalWatch holds the handlers for the whole run

void PassOn(int signal) {
  if (g_watching && g_passedOn != 0) signal = g_passedOn;  // the first one is the one kept
  g_passedOn = signal;
  if (g_childPid > 0) ::kill(static_cast<pid_t>(g_childPid), signal);
}

class PassOnEndingSignals {
 public:
  // g_passedOn is cleared before the handlers are set, so that no signal is lost between.
  PassOnEndingSignals() : handlers_(Cleared(), kEndingSignals) {}
  // Under a watch: its handlers stay, and so does the signal it kept.
  struct UnderWatch {};
  explicit PassOnEndingSignals(UnderWatch) : handlers_(PassOn, {}) {}
  ~PassOnEndingSignals() { g_childPid = 0; }
  PassOnEndingSignals(const PassOnEndingSignals&) = delete;
  PassOnEndingSignals& operator=(const PassOnEndingSignals&) = delete;

 private:
  static void (*Cleared())(int) {
    g_passedOn = 0;
    return PassOn;
  }
  ScopedHandlers handlers_;
};

std::vector<std::string> EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& setEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    bool replaced = false;
    for (const auto& [name, value] : setEnv)
      replaced = replaced || (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
                              entry[name.size()] == '=');
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [name, value] : setEnv) env.push_back(name + "=" + value);
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Writes all of `text` to fd, as far as it takes it.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the reader is gone: the child ends on its own
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// In the child between fork and exec (async-signal-safe calls only): it dies with this process
// (SIGKILL, so that a child whose parent is gone writes nothing more), takes the answers' pipe as
// its standard input and /dev/null as its output, the default handling of the signals and the
// signal mask from before, and becomes `program` in `folder` (null: ours); 127 when it cannot.
[[noreturn]] void BecomeChild(pid_t parent, int input, const char* program, char* const* argv, char* const* envp,
                              const sigset_t& mask, const char* folder) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
  if (folder != nullptr && ::chdir(folder) != 0) ::_exit(127);
  // A descriptor that already has its standard number (ours was closed) only stays open at exec.
  if (input == STDIN_FILENO ? ::fcntl(input, F_SETFD, 0) < 0 : ::dup2(input, STDIN_FILENO) < 0) ::_exit(127);
  const int null = ::open("/dev/null", O_WRONLY);
  if (null < 0) ::_exit(127);
  if (null != STDOUT_FILENO && (::dup2(null, STDOUT_FILENO) < 0 || ::close(null) != 0)) ::_exit(127);
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM}) ::sigaction(s, &defaults, nullptr);
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  ::execve(program, argv, envp);
  ::_exit(127);
}

// Starts the child with the ending signals blocked until the handler knows its id. Returns 0 or
// fork's error.
int Spawn(const std::string& program, int input, std::vector<char*>& argv, std::vector<char*>& envp,
          const std::string& folder, pid_t& pid) {
  sigset_t endingSignals, previous;
  sigemptyset(&endingSignals);
  for (int s : kEndingSignals) sigaddset(&endingSignals, s);
  sigprocmask(SIG_BLOCK, &endingSignals, &previous);
  const pid_t parent = ::getpid();
  pid = ::fork();
  if (pid == 0) BecomeChild(parent, input, program.c_str(), argv.data(), envp.data(), previous,
                            folder.empty() ? nullptr : folder.c_str());
  const int rc = pid < 0 ? errno : 0;
  if (rc == 0) g_childPid = pid;
  // A signal that came before the handler knew the child (the watch kept it) reaches it now.
  if (rc == 0 && g_passedOn != 0) ::kill(pid, g_passedOn);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return rc;
}

}  // namespace

platform::Result<ChildEnding> RunChild(const std::string& program, const std::vector<std::string>& args,
                                       const std::vector<std::pair<std::string, std::string>>& setEnv,
                                       std::string_view input, const std::string& folder) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return platform::Failure{std::string("cannot make a pipe: ") + std::strerror(errno)};
  }
  Fd readEnd(ends[0]), writeEnd(ends[1]);

  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<std::string> envStrings = EnvironmentWith(setEnv);
  std::vector<char*> argv = Pointers(argvStrings), envp = Pointers(envStrings);

  // Ctrl-C is ignored meanwhile, as a shell ignores it while a foreground child runs; Ctrl-\ ends
  // the run as SIGTERM does (below).
  ScopedHandlers ignore(SIG_IGN, {SIGINT});
  // A pipe that no longer reads (the child's input) must not end us.
  ScopedHandlers ignorePipes(SIG_IGN, {SIGPIPE});
  std::optional<PassOnEndingSignals> passOn;
  if (g_watching) passOn.emplace(PassOnEndingSignals::UnderWatch{});
  else passOn.emplace();
  pid_t pid = 0;
  const int rc = Spawn(program, readEnd.get(), argv, envp, folder, pid);
  readEnd.Close();
  if (rc != 0) {
    return platform::Failure{program + ": cannot run it: " + std::strerror(rc)};
  }
  // The answers fit in the pipe, so writing them cannot wait on a child that waits on us.
  WriteAll(writeEnd.get(), input);
  writeEnd.Close();

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return platform::Failure{std::string("lost track of ") + program + ": " + std::strerror(errno)};
    }
  }
  ChildEnding ending;
  if (WIFEXITED(status)) ending.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
  ending.passedOn = g_passedOn;
  return ending;
}

namespace {
struct sigaction g_watchSaved[4];
volatile sig_atomic_t g_interrupted = 0;
void KeepInterrupt(int) { g_interrupted = 1; }
}  // namespace

EndingSignalWatch::EndingSignalWatch() {
  g_passedOn = 0;
  g_watching = true;
  struct sigaction action {};
  action.sa_handler = PassOn;
  sigemptyset(&action.sa_mask);
  sigaction(SIGHUP, &action, &g_watchSaved[0]);
  sigaction(SIGTERM, &action, &g_watchSaved[1]);
  sigaction(SIGQUIT, &action, &g_watchSaved[3]);
  g_interrupted = 0;
  action.sa_handler = KeepInterrupt;
  sigaction(SIGINT, &action, &g_watchSaved[2]);
}

EndingSignalWatch::~EndingSignalWatch() {
  sigaction(SIGHUP, &g_watchSaved[0], nullptr);
  sigaction(SIGTERM, &g_watchSaved[1], nullptr);
  sigaction(SIGINT, &g_watchSaved[2], nullptr);
  sigaction(SIGQUIT, &g_watchSaved[3], nullptr);
  g_watching = false;
}

int EndingSignalWatch::Received() const { return g_passedOn; }
bool EndingSignalWatch::Interrupted() const { return g_interrupted != 0; }

std::string ProgramBesideSelf(const std::string& name) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return (self.parent_path() / name).string();
}

}  // namespace programs
