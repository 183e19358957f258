// Ctrl-Z, fg and resizes around what the terminal shows, in a process of its own: the restore
// runs before the stop, the process really stops, and once continued or resized it knows to
// draw again.
#include "platform/terminal/job_control.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace {

int g_pipe = -1;

void SayRestored() {
  const char text[] = "restored";
  ssize_t ignored = write(g_pipe, text, sizeof text - 1);
  (void)ignored;
}

void SayErased() {
  const char text[] = "erased";
  ssize_t ignored = write(g_pipe, text, sizeof text - 1);
  (void)ignored;
}

TEST(JobControl, CtrlZRestoresFirstThenStopsAndAContinueAsksForADrawing) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setpgid(0, 0);  // a group whose parent is outside it: a stop is not discarded as orphaned
    close(fds[0]);
    g_pipe = fds[1];
    terminal::WatchJobControl(SayRestored, SayErased);
    const bool before = terminal::TakeResumed();
    raise(SIGTSTP);  // returns once continued
    const bool resumed = terminal::TakeResumed() && !terminal::TakeResumed();
    raise(SIGWINCH);
    const bool resized = terminal::TakeResized() && !terminal::TakeResized();
    raise(SIGTSTP);  // caught again after the first stop
    _exit(!before && resumed && resized && terminal::TakeResumed() ? 0 : 3);
  }
  close(fds[1]);
  for (int stop = 0; stop < 2; ++stop) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "stop " << stop;
    const std::string want = stop == 0 ? "restored" : "erasedrestored";  // the resize came between
    char got[32] = {};
    EXPECT_EQ(read(fds[0], got, want.size()), static_cast<ssize_t>(want.size()));
    EXPECT_EQ(got, want) << "before stop " << stop;
    kill(pid, SIGCONT);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(fds[0]);
}

TEST(JobControl, ACtrlZIgnoredAtStartStaysIgnored) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGTSTP, SIG_IGN);
    terminal::WatchJobControl(nullptr, nullptr);
    raise(SIGTSTP);
    _exit(terminal::TakeResumed() ? 3 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not stopped: " << status;
  if (WIFSTOPPED(status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
}

}  // namespace
