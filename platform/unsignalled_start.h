// Threads that take no signals: a signal stays the main thread's, whose waits it ends and whose
// handlers' flags it reads. A thread inherits the mask it starts with, so `start` runs with every
// signal blocked, and the caller's mask comes back after it. A thread the system cannot start
// (std::system_error) ends `start` there: the caller tells by what `start` left that it has fewer
// threads, or none, and does their jobs itself.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <system_error>

namespace platform {

template <class Start>
void StartUnsignalled(Start start) {
  sigset_t all, before;
  sigfillset(&all);
  const bool masked = pthread_sigmask(SIG_SETMASK, &all, &before) == 0;
  try {
    start();
  } catch (const std::system_error&) {
  }
  if (masked) pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace platform
