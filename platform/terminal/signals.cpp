#include "platform/terminal/signals.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace terminal {
namespace {

volatile std::sig_atomic_t g_catching = 0;
volatile std::sig_atomic_t g_interrupted = 0;
volatile std::sig_atomic_t g_ending = 0;  // SIGHUP, SIGTERM or SIGQUIT kept until the dialog is gone
void (*volatile g_restore)() = nullptr;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction g_previous[kSignalCount];
bool g_installed = false;

// A write to a closed pipe or past the file size limit fails as a write (EPIPE, EFBIG) and is
// reported as such, instead of ending the program before it finishes its file.
__attribute__((constructor)) void IgnoreWriteSignals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void RunRestore() {
  if (void (*r)() = g_restore) r();
}

// Restores the terminal, puts back the disposition the program had before and sends the signal
// again: it ends the program as usual, except that SIGQUIT, taken as SIGTERM, leaves no core file.
void EndBy(int sig) {
  RunRestore();
  if (sig == SIGQUIT) {
    const struct rlimit none {0, 0};
    setrlimit(RLIMIT_CORE, &none);
  }
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  raise(sig);
}

void OnSignal(int sig) {
  if (g_catching) {
    if (sig != SIGINT && g_ending == 0) g_ending = sig;
    g_interrupted = 1;
    return;
  }
  EndBy(sig);
}

void Install() {
  if (g_installed) return;
  g_installed = true;
  // A kept ending takes effect at exit at the latest (EndBy restores the terminal first).
  std::atexit(RunRestore);
  std::atexit(EndByKeptSignal);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int sig : kSignals) sigaddset(&action.sa_mask, sig);  // one handler at a time
  action.sa_flags = SA_RESTART;  // other code's reads and writes go on undisturbed
  for (int i = 0; i < kSignalCount; ++i) {
    sigaction(kSignals[i], nullptr, &g_previous[i]);
    if (g_previous[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &action, nullptr);
  }
}

}  // namespace

void CatchInterrupts(bool on) {
  if (on) Install();
  // With an ending kept, signals stay caught until it takes effect.
  g_catching = on || g_ending != 0 ? 1 : 0;
}

int KeptEndingSignal() { return g_ending; }

const char* KeptEndingSignalName() {
  switch (g_ending) {
    case SIGHUP: return "SIGHUP";
    case SIGTERM: return "SIGTERM";
    case SIGQUIT: return "SIGQUIT";
    default: return nullptr;
  }
}

void EndByKeptSignal() {
  const int sig = g_ending;
  if (sig == 0) return;
  std::fflush(nullptr);  // what the program wrote before still reaches its files
  EndBy(sig);
}

bool TakeInterrupt() {
  const bool was = g_interrupted != 0;
  g_interrupted = 0;
  return was;
}

bool InterruptPending() { return g_interrupted != 0; }

void SetExitRestore(void (*restore)()) {
  Install();
  g_restore = restore;
}

}  // namespace terminal
