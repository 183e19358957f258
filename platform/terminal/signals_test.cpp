// The signals that cancel a dialog or end the program, each in a process of its own.
#include "platform/terminal/signals.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

// SIGQUIT ends a process with a core dump; none is wanted here.
void NoCoreDump() {
  const struct rlimit none {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

void SayRestored() {
  const char text[] = "restored\n";
  ssize_t ignored = write(2, text, sizeof text - 1);
  (void)ignored;
}

TEST(SignalsDeathTest, EndingSignalsInADialogWaitForItToClose) {
  for (const int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    EXPECT_EXIT(
        {
          NoCoreDump();
          terminal::SetExitRestore(SayRestored);
          terminal::CatchInterrupts(true);
          raise(sig);
          raise(sig);  // a second one changes nothing
          if (!terminal::TakeInterrupt()) _exit(3);
          std::fputs("finished ", stderr);  // the dialog's work is done before the ending
          terminal::CatchInterrupts(false);
          _exit(4);
        },
        ::testing::KilledBySignal(sig), "finished restored")
        << sig;
  }
}

TEST(SignalsDeathTest, CtrlCInADialogOnlyCancels) {
  EXPECT_EXIT(
      {
        terminal::CatchInterrupts(true);
        raise(SIGINT);
        raise(SIGINT);
        const bool cancelled = terminal::TakeInterrupt() && !terminal::InterruptPending();
        terminal::CatchInterrupts(false);
        _exit(cancelled ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SignalsDeathTest, OutsideADialogSignalsEndTheProgramAfterTheRestore) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    EXPECT_EXIT(
        {
          NoCoreDump();
          terminal::SetExitRestore(SayRestored);
          terminal::CatchInterrupts(true);
          terminal::CatchInterrupts(false);
          raise(sig);
          _exit(3);
        },
        ::testing::KilledBySignal(sig), "restored")
        << sig;
  }
}

TEST(SignalsDeathTest, InADialogWritesToAClosedPipeOrPastTheSizeLimitFailAsWrites) {
  EXPECT_EXIT(
      {
        int fds[2];
        if (pipe(fds) != 0) _exit(5);
        close(fds[0]);
        terminal::CatchInterrupts(true);
        const bool pipeFailed = write(fds[1], "x", 1) < 0 && errno == EPIPE;
        raise(SIGXFSZ);
        terminal::CatchInterrupts(false);
        _exit(pipeFailed ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
  // Outside a dialog they act as usual again.
  EXPECT_EXIT(
      {
        terminal::CatchInterrupts(true);
        terminal::CatchInterrupts(false);
        raise(SIGPIPE);
        _exit(3);
      },
      ::testing::KilledBySignal(SIGPIPE), "");
}

TEST(SignalsDeathTest, ASignalIgnoredAtStartStaysIgnored) {
  // As under nohup: a hang-up neither cancels the dialog nor ends the program.
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);
        terminal::CatchInterrupts(true);
        raise(SIGHUP);
        const bool cancelled = terminal::InterruptPending();
        terminal::CatchInterrupts(false);
        raise(SIGHUP);
        _exit(cancelled ? 3 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
