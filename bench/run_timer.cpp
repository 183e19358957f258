// The timer of bench/disc_rip. Runs a program with this one's standard streams and environment
// and appends the seconds from spawning it to reaping it to a log, then ends as the program
// ended (its status, or the signal that ended it):
//   run_timer --log FILE PROGRAM [ARGS...]   times PROGRAM (the whole rip);
//   as sondrift beside sondrift-disc         times RUN_TIMER_PROGRAM with this one's arguments,
//                                            logging to RUN_TIMER_LOG (each run inside it).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

int main(int argc, char** argv) {
  const char* program = std::getenv("RUN_TIMER_PROGRAM");
  const char* log = std::getenv("RUN_TIMER_LOG");
  char** args = argv;
  if (argc >= 4 && std::strcmp(argv[1], "--log") == 0) {
    log = argv[2];
    program = argv[3];
    args = argv + 3;
  }
  if (program == nullptr || log == nullptr) {
    std::fputs("run_timer: give --log FILE PROGRAM, or set RUN_TIMER_PROGRAM and RUN_TIMER_LOG\n", stderr);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (const int failed = posix_spawn(&pid, program, nullptr, nullptr, args, environ); failed != 0) {
    std::fprintf(stderr, "run_timer: cannot start %s: %s\n", program, std::strerror(failed));
    return 127;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (std::FILE* out = std::fopen(log, "a")) {
    std::fprintf(out, "%.6f\n", took.count());
    std::fclose(out);
  }
  if (WIFSIGNALED(status)) {
    std::signal(WTERMSIG(status), SIG_DFL);
    std::raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
