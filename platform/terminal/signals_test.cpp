// The signals that cancel a dialog or end the program, each in a process of its own.
#include "platform/terminal/signals.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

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

TEST(SignalsDeathTest, EndingSignalsInADialogWaitForTheProgramsResults) {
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
          if (terminal::KeptEndingSignal() != sig) _exit(5);
          raise(SIGINT);  // still caught: the results are written whole
          std::fputs("results ", stderr);
          terminal::EndByKeptSignal();
          _exit(4);
        },
        ::testing::KilledBySignal(sig), "finished results restored")
        << sig;
  }
}

TEST(SignalsDeathTest, AKeptEndingTakesEffectAtExitAtTheLatest) {
  EXPECT_EXIT(
      {
        terminal::SetExitRestore(SayRestored);
        terminal::CatchInterrupts(true);
        raise(SIGTERM);
        terminal::CatchInterrupts(false);
        std::fputs("results ", stderr);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "results restored");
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

TEST(SignalsDeathTest, WritesToAClosedPipeOrPastTheSizeLimitFailAsWrites) {
  EXPECT_EXIT(
      {
        int fds[2];
        if (pipe(fds) != 0) _exit(5);
        close(fds[0]);
        const bool pipeFailed = write(fds[1], "x", 1) < 0 && errno == EPIPE;
        raise(SIGXFSZ);
        _exit(pipeFailed ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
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
