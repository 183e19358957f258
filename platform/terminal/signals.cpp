#include "platform/terminal/signals.h"

#include <csignal>
#include <cstdlib>

namespace terminal {
namespace {

volatile std::sig_atomic_t g_catching = 0;
volatile std::sig_atomic_t g_interrupted = 0;
void (*volatile g_restore)() = nullptr;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[3];
bool g_installed = false;

void RunRestore() {
  if (void (*r)() = g_restore) r();
}

void OnSignal(int sig) {
  if (sig == SIGINT && g_catching) {
    g_interrupted = 1;
    return;
  }
  RunRestore();
  // The disposition the program had before, then the signal again: it ends the program as usual.
  for (int i = 0; i < 3; ++i)
    if (kSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  raise(sig);
}

void Install() {
  if (g_installed) return;
  g_installed = true;
  std::atexit(RunRestore);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // other code's reads and writes go on undisturbed
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
}

}  // namespace

void CatchInterrupts(bool on) {
  if (on) Install();
  g_catching = on ? 1 : 0;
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
