/*
 * Reads raw sectors from a file through a descriptor that the object owns, hands over on a move
 * and closes at the end; a negative fd_ counts as no open file.
 */
#include "platform/cdrom/bin_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace cdrom {

BinFile::~BinFile() {
  if (fd_ >= 0) close(fd_);
}

BinFile::BinFile(BinFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

BinFile& BinFile::operator=(BinFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool BinFile::Open(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Leaving here, before the assignment below, keeps a file that is already open when the new path
  // fails.
  if (fd < 0) return false;
  *this = BinFile();
  fd_ = fd;
  return true;
}

DriveStatus BinFile::Read(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) const {
  const std::size_t wanted = static_cast<std::size_t>(count) * kRawSectorBytes;
  if (fd_ < 0 || first < 0 || out.size() < wanted) return DriveError::kReadFault;
  const off_t start = static_cast<off_t>(first) * kRawSectorBytes;
  std::size_t got = 0;
  while (got < wanted) {
    const ssize_t n = pread(fd_, out.data() + got, wanted - got, start + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DriveError::kReadFault;
    if (n == 0) break;  // end of file
    got += static_cast<std::size_t>(n);
  }
  // A read that finds less than one whole sector fails; a longer one is padded. With 3 sectors
  // wanted and 1.5 left in the file, the last 1.5 come back as zeros.
  if (count > 0 && got < kRawSectorBytes) return DriveError::kReadFault;
  std::memset(out.data() + got, 0, wanted - got);
  return std::nullopt;
}

}  // namespace cdrom
