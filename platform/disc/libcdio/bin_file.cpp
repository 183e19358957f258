/*
 * Reads raw 2352-byte sectors from a file whose descriptor the object owns. The public reads turn
 * sectors into a byte range and share one loop that reads up to the end of the file; they differ
 * in what a short file means, zeros for Read and a fault for ReadWhole.
 */
#include "platform/disc/libcdio/bin_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace disc {

BinFile::~BinFile() {
  if (fd_ >= 0) close(fd_);
}

// The source is left with -1, so just one of the two objects closes the descriptor.
BinFile::BinFile(BinFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

BinFile& BinFile::operator=(BinFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool BinFile::Open(const std::string& path) {
  // Opened before the old descriptor is given up, so a failed call leaves a file opened earlier in
  // place.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  *this = BinFile();
  fd_ = fd;
  return true;
}

bool BinFile::Holds(std::int64_t nSectors) const {
  struct stat st;
  return fd_ >= 0 && fstat(fd_, &st) == 0 && st.st_size >= nSectors * static_cast<std::int64_t>(kRawSectorBytes);
}

DriveStatus BinFile::Read(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) const {
  const std::size_t wanted = static_cast<std::size_t>(count) * kRawSectorBytes;
  if (out.size() < wanted) return DriveError::kReadFault;
  return Read(first, count, 0, out.first(wanted));
}

DriveStatus BinFile::Read(std::int32_t first, std::uint32_t count, std::uint32_t skip,
                          std::span<std::uint8_t> out) const {
  const std::uint64_t sectorBytes = static_cast<std::uint64_t>(count) * kRawSectorBytes;
  // The sum is taken in 64 bits, so a large skip cannot wrap round and pass the check.
  if (fd_ < 0 || first < 0 || skip + static_cast<std::uint64_t>(out.size()) > sectorBytes)
    return DriveError::kReadFault;
  const std::int64_t n = ReadFrom(static_cast<std::int64_t>(first) * kRawSectorBytes + skip, out);
  if (n < 0) return DriveError::kReadFault;
  const auto got = static_cast<std::size_t>(n);
  // A whole read fails when the file does not hold even its first sector.
  if (count > 0 && got < out.size() && skip + got < kRawSectorBytes) return DriveError::kReadFault;
  // With skip 100, 2000 bytes got end at 2100, inside the first sector, and have failed above;
  // 2300 reach 2400 and the rest becomes zeros.
  std::memset(out.data() + got, 0, out.size() - got);
  return DriveStatus::Ok();
}

DriveStatus BinFile::ReadWhole(std::int32_t first, std::uint32_t count, std::uint32_t skip,
                               std::span<std::uint8_t> out) const {
  const std::int64_t end = static_cast<std::int64_t>(first) + count;
  const std::uint64_t sectorBytes = static_cast<std::uint64_t>(count) * kRawSectorBytes;
  // A whole read that got every byte shows they are there; any other looks at the length first.
  if (fd_ >= 0 && first >= 0 && skip + static_cast<std::uint64_t>(out.size()) == sectorBytes) {
    const std::int64_t n = ReadFrom(static_cast<std::int64_t>(first) * kRawSectorBytes + skip, out);
    if (n < 0) return DriveError::kReadFault;
    if (static_cast<std::size_t>(n) == out.size()) return DriveStatus::Ok();
  }
  // A part may be there though its sectors are not, so the length decides.
  if (!Holds(end)) return DriveError::kReadFault;
  return Read(first, count, skip, out);
}

std::int64_t BinFile::ReadFrom(std::int64_t start, std::span<std::uint8_t> out) const {
  std::size_t got = 0;
  while (got < out.size()) {
    // pread takes its own position, so reads share no file offset. It may return less than asked,
    // hence the loop.
    const ssize_t n = pread(fd_, out.data() + got, out.size() - got, static_cast<off_t>(start + static_cast<std::int64_t>(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;  // end of file
    got += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(got);
}

}  // namespace disc
