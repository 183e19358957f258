// Standard input, output and error are open before any other code runs: one that the program was
// started without (closed, as by 2>&-) is opened on /dev/null. Otherwise the first file the
// program opens would take its number, and text meant for the terminal would land in that file
// (an error message in the middle of the audio).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace terminal {
namespace {

__attribute__((constructor)) void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: fd itself, as the ones below it are open by now.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace
}  // namespace terminal
