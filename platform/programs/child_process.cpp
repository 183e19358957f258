#include "platform/programs/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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

// While a child runs, SIGHUP and SIGTERM are passed on to it and remembered.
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
  PassOnEndingSignals() : handlers_(Cleared(), {SIGHUP, SIGTERM}) {}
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

// posix_spawn's attribute and file-action objects, destroyed on every path.
struct SpawnSetup {
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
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

// Starts the child with the ending signals blocked until the handler knows its id. Returns
// posix_spawn's result.
int Spawn(SpawnSetup& setup, const std::string& program, std::vector<char*>& argv, std::vector<char*>& envp,
          pid_t& pid) {
  sigset_t endingSignals, previous;
  sigemptyset(&endingSignals);
  sigaddset(&endingSignals, SIGHUP);
  sigaddset(&endingSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &endingSignals, &previous);
  posix_spawnattr_setsigmask(&setup.attr, &previous);
  const int rc = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
  if (rc == 0) g_childPid = pid;
  // A signal that came before the handler knew the child (the watch kept it) reaches it now.
  if (rc == 0 && g_passedOn != 0) ::kill(pid, g_passedOn);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return rc;
}

}  // namespace

platform::Result<ChildEnding> RunChild(const std::string& program, const std::vector<std::string>& args,
                                       const std::vector<std::pair<std::string, std::string>>& setEnv,
                                       std::string_view input) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return platform::Failure{std::string("cannot make a pipe: ") + std::strerror(errno)};
  }
  Fd readEnd(ends[0]), writeEnd(ends[1]);
  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, readEnd.get(), STDIN_FILENO);
  posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM}) sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<std::string> envStrings = EnvironmentWith(setEnv);
  std::vector<char*> argv = Pointers(argvStrings), envp = Pointers(envStrings);

  // Ctrl-C and Ctrl-\ are ignored meanwhile, as a shell ignores them while a foreground child runs.
  ScopedHandlers ignore(SIG_IGN, {SIGINT, SIGQUIT});
  // A pipe that no longer reads (the child's input) must not end us.
  ScopedHandlers ignorePipes(SIG_IGN, {SIGPIPE});
  std::optional<PassOnEndingSignals> passOn;
  if (g_watching) passOn.emplace(PassOnEndingSignals::UnderWatch{});
  else passOn.emplace();
  pid_t pid = 0;
  const int rc = Spawn(setup, program, argv, envp, pid);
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
struct sigaction g_watchSaved[3];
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
  g_interrupted = 0;
  action.sa_handler = KeepInterrupt;
  sigaction(SIGINT, &action, &g_watchSaved[2]);
}

EndingSignalWatch::~EndingSignalWatch() {
  sigaction(SIGHUP, &g_watchSaved[0], nullptr);
  sigaction(SIGTERM, &g_watchSaved[1], nullptr);
  sigaction(SIGINT, &g_watchSaved[2], nullptr);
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
