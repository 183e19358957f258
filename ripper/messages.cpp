/*
 * Reports failures through Tell on standard error and hands the caller an exit status to return.
 */
#include "ripper/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/exit_status.h"

void Tell(const std::string& message) { std::fprintf(stderr, "sondrift-disc: %s\n", message.c_str()); }

int Print(const std::string& text) {
  // Flushing here brings out a buffered write's failure while errno still holds its reason.
  if (std::fputs(text.c_str(), stdout) != EOF && std::fflush(stdout) == 0) return exit_status::kComplete;
  Tell(std::string("cannot write to standard output: ") + std::strerror(errno));
  return exit_status::kFault;
}

int Fail(const std::string& message, int status) {
  Tell(message);
  return status;
}
