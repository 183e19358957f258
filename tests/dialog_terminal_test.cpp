// The progress dialog as a user meets it: drawn on a real terminal (a tmux pane) and cancelled
// from the keyboard, and cancelled by Ctrl-C in a process that has no terminal.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/tmux_pane.h"

namespace {

using sondrift_tests::HaveTmux;
using sondrift_tests::Shell;
using sondrift_tests::TmuxPane;

// The demo as a user with a UTF-8 locale runs it (the frames are drawn with line characters).
const std::string kDemo = std::string("env -u SONDRIFT_TERMINAL -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 ") + DIALOG_DEMO;

// The parameter is the tmux name of the key that cancels the dialog. The plain TESTs further down
// share the suite name but not this fixture, so they run once each and have no GetParam().
class DialogOnTerminal : public ::testing::TestWithParam<const char*> {};

TEST_P(DialogOnTerminal, IsDrawnBelowTheReportAndCancelledByTheKey) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  // The echo marks the end of the demo and shows its exit status; the sleep keeps the pane open so
  // that its last screen can still be read.
  TmuxPane pane(kDemo + "; echo exit=$?; sleep 60");
  // The demo sends the percentage after the sector and read counts, so once 42% is visible the
  // other numbers have been sent as well.
  const std::string shown = pane.WaitFor(" 42%");
  SCOPED_TRACE("pane:\n" + shown);
  EXPECT_NE(shown.find("report line above the dialog\n┌"), std::string::npos);
  EXPECT_NE(shown.find(" reading and converting from CD-DA "), std::string::npos);
  EXPECT_NE(shown.find("memory allocated for 222 sectors"), std::string::npos);
  EXPECT_NE(shown.find("sector123456"), std::string::npos);
  // The numbers look right-aligned in six places: 123456 touches its label, while 4321 leaves two
  // blanks.
  EXPECT_NE(shown.find("read  4321"), std::string::npos);
  EXPECT_NE(shown.find("[ Cancel ]"), std::string::npos);
  // Captured again with its escape sequences, which the plain text lacks; 44 is the ANSI code for
  // a blue background.
  const std::string coloured = pane.Capture(true);
  EXPECT_NE(coloured.find("44m"), std::string::npos) << "a blue part of the bar";

  pane.Keys(GetParam());
  const std::string after = pane.WaitFor("exit=");
  SCOPED_TRACE("pane after the key:\n" + after);
  // bContinue=0 directly under the report line shows that the dialog's rows were cleared and the
  // cursor put back where the dialog began.
  EXPECT_NE(after.find("report line above the dialog\nbContinue=0\nexit=0"), std::string::npos);
  EXPECT_EQ(after.find("CD-DA"), std::string::npos) << "the dialog is gone";
}

INSTANTIATE_TEST_SUITE_P(Keys, DialogOnTerminal, ::testing::Values("Escape", "c", "Enter", "Space", "C-c"),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so the dash of C-c has to go.
                           std::string name = info.param;
                           return name == "C-c" ? std::string("CtrlC") : name;
                         });

TEST(DialogOnTerminal, KeepsTheTerminalModesItFound) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  // The process number keeps the files of test programs running at the same time apart.
  const std::string modes = "modes.kept." + std::to_string(getpid());
  // stty -g prints the terminal modes in one comparable line. cmp -s is silent, and "same modes"
  // is printed only when the lines before and after the demo are identical.
  TmuxPane pane("stty -g > " + modes + ".before; " + kDemo + "; stty -g > " +
                modes + ".after; cmp -s " + modes + ".before " + modes + ".after && echo same modes; rm -f " +
                modes + ".before " + modes + ".after; sleep 60");
  pane.WaitFor(" 42%");
  pane.Keys("Escape");
  EXPECT_NE(pane.WaitFor("same modes").find("same modes"), std::string::npos) << pane.Capture();
}

TEST(DialogOnTerminal, MessageBoxWaitsBelowTheDialogForOk) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxPane pane(kDemo + " --message; echo exit=$?; sleep 60");
  const std::string box = pane.WaitFor("[ OK ]");
  SCOPED_TRACE("pane:\n" + box);
  const std::size_t dialog = box.find("reading and converting from CD-DA");
  const std::size_t caption = box.find(" Syncronization Fault ");
  ASSERT_NE(dialog, std::string::npos);
  ASSERT_NE(caption, std::string::npos);
  // The capture runs from top to bottom, so a smaller offset means higher on the screen.
  EXPECT_LT(dialog, caption) << "the box stands below the dialog";
  EXPECT_NE(box.find("Data synchronization lost ."), std::string::npos);
  EXPECT_NE(box.find("Try again."), std::string::npos);
  // Leaves time without any key, so that a box that closed by itself would be noticed.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string waiting = pane.Capture();
  EXPECT_NE(waiting.find("[ OK ]"), std::string::npos) << "it waits";
  EXPECT_EQ(waiting.find(" elapsed"), std::string::npos) << "the time line goes while the run waits:\n" << waiting;

  // Enter would also cancel the dialog, so the returning time line and 42% show that the box alone
  // took the key and the demo's loop went on.
  pane.Keys("Enter");
  const std::string after = pane.WaitFor(" elapsed");
  EXPECT_EQ(after.find("Syncronization Fault"), std::string::npos) << after;
  EXPECT_NE(after.find(" 42%"), std::string::npos) << "the dialog and its time line again:\n" << after;
  pane.Keys("Escape");
  EXPECT_NE(pane.WaitFor("exit=").find("bContinue=0\nexit=0"), std::string::npos) << pane.Capture();
}

TEST(DialogOnTerminal, SigtermErasesTheDialogAndRestoresTheModes) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::string modes = "modes.sigterm." + std::to_string(getpid());
  TmuxPane pane("stty -g > " + modes + ".before; " + kDemo +
                "; echo status=$?; stty -g > " + modes + ".after; cmp -s " + modes + ".before " + modes +
                ".after && echo same modes; rm -f " + modes + ".before " + modes + ".after; sleep 60");
  ASSERT_NE(pane.WaitFor(" 42%").find(" 42%"), std::string::npos) << pane.Capture();
  // The demo is the only child of the pane's shell.
  const std::string shell = pane.Format("#{pane_pid}");
  // Linux lists the child process numbers of a thread in this file. env replaces itself with the
  // demo, so the number found is the demo's own and the signal does not stop at a wrapper.
  const std::string child = Shell("cat /proc/" + shell + "/task/" + shell + "/children");
  ASSERT_FALSE(child.empty());
  ASSERT_EQ(kill(static_cast<pid_t>(std::stol(child)), SIGTERM), 0);
  const std::string shown = pane.WaitFor("same modes");
  EXPECT_NE(shown.find("report line above the dialog\n"), std::string::npos) << shown;
  // A shell reports death by a signal as 128 plus its number, and SIGTERM is 15.
  EXPECT_NE(shown.find("status=143"), std::string::npos) << "ended by the signal itself\n" << shown;
  EXPECT_NE(shown.find("same modes"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("CD-DA"), std::string::npos) << shown;
}

// Without a terminal (its own session, output to a pipe) Ctrl-C still reaches the dialog as
// Cancel; once the dialog is gone it ends the program as usual.
TEST(DialogWithoutTerminal, CtrlCCancelsAndLaterEndsTheProgram) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A new session has no controlling terminal, so the demo cannot reach the one the tests may
    // run in.
    setsid();
    dup2(out[1], 1);
    close(out[0]);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    execl(DIALOG_DEMO, DIALOG_DEMO, "--announce", "--linger", static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit ends the forked copy without running the test program's
    // own exit handlers.
    _exit(127);
  }
  // While the parent held this write end open, read would never report the end of the output after
  // the child is gone.
  close(out[1]);
  std::string got;
  // Collects output in got across calls, so text that has already arrived counts at once. Returns
  // false when the pipe ends or fails, and otherwise blocks without a time limit.
  const auto readUntil = [&](const std::string& text) {
    char buf[256];
    while (got.find(text) == std::string::npos) {
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) return false;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  };
  // The demo prints this from inside its loop, when the dialog is already open; an earlier
  // interrupt could end the program instead of cancelling.
  EXPECT_TRUE(readUntil("looping\n"));
  kill(pid, SIGINT);
  EXPECT_TRUE(readUntil("closed\n"));
  kill(pid, SIGINT);
  // The demo never prints this word, so the call reads until the child ends and gathers anything
  // extra for the exact comparison below.
  readUntil("never");
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(got, "report line above the dialog\nlooping\nbContinue=0\nclosed\n");
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
}

}  // namespace
