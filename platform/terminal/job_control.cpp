/*
 * Runs the caller's restore before a Ctrl-Z stop and its erase on a resize, and leaves flags for
 * the drawing code to poll. WatchJobControl stores both functions and installs the handlers, which
 * set the flags that the Take functions read and clear. The SIGTSTP handler makes the stop itself:
 * it puts back the default action, raises the signal again, and after the continue adds the time
 * stopped and reinstalls itself.
 */
#include "platform/terminal/job_control.h"

#include <time.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace terminal {
namespace {

volatile std::sig_atomic_t g_resumed = 0;
volatile std::sig_atomic_t g_resized = 0;
void (*volatile g_beforeStop)() = nullptr;
void (*volatile g_onResize)() = nullptr;
struct sigaction g_onStop;
bool g_installed = false;
std::atomic<long long> g_stoppedNanos{0};  // lock-free, so the handler may add to it

long long NowNanos() {
  struct timespec t {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

// Restores the terminal, stops by the default action and, once continued, catches the next stop.
void OnStop(int) {
  // The calls below may change errno, which the interrupted code could be about to read.
  const int saved = errno;
  if (void (*restore)() = g_beforeStop) restore();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  // A signal is blocked while its own handler runs; without this the raise below would stay
  // pending and the process would not stop here.
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  const long long stoppedAt = NowNanos();
  raise(SIGTSTP);  // the process stops here until SIGCONT
  g_stoppedNanos += NowNanos() - stoppedAt;
  // Blocked again before the handler is back in place, so that another Ctrl-Z waits for this one
  // to return instead of nesting in it.
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  sigaction(SIGTSTP, &g_onStop, nullptr);
  g_resumed = 1;
  errno = saved;
}

void OnContinue(int) { g_resumed = 1; }
void OnResize(int) {
  const int saved = errno;
  if (void (*erase)() = g_onResize) erase();
  g_resized = 1;
  errno = saved;
}

void Catch(int sig, void (*handler)(int), struct sigaction* kept = nullptr) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // other code's reads and writes go on undisturbed
  // Filled before the handler is installed, because OnStop may run at once and reinstalls itself
  // from this copy.
  if (kept != nullptr) *kept = action;
  sigaction(sig, &action, nullptr);
}

}  // namespace

void WatchJobControl(void (*beforeStop)(), void (*onResize)()) {
  g_beforeStop = beforeStop;
  g_onResize = onResize;
  // A later call swaps the two functions but leaves the handlers as they are.
  if (g_installed) return;
  g_installed = true;
  struct sigaction previous {};
  sigaction(SIGTSTP, nullptr, &previous);
  if (previous.sa_handler != SIG_IGN) Catch(SIGTSTP, OnStop, &g_onStop);
  Catch(SIGCONT, OnContinue);
  Catch(SIGWINCH, OnResize);
}

bool TakeResumed() {
  const bool was = g_resumed != 0;
  g_resumed = 0;
  return was;
}

double SecondsStopped() { return static_cast<double>(g_stoppedNanos.load()) / 1e9; }

bool TakeResized() {
  const bool was = g_resized != 0;
  g_resized = 0;
  return was;
}

}  // namespace terminal
