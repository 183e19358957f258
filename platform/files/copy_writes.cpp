/*
 * Loops over write(2) until the span is used up, retrying interrupted calls and reporting a
 * zero-byte write as a full disk.
 */
#include "platform/files/copy_writes.h"

#include <unistd.h>

#include <cerrno>

namespace files {

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace files
