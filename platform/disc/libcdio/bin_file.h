// The data file of a CUE/BIN image, read straight into the caller's buffer. libcdio still reads
// the sheet (tracks, catalog number, where the disc ends); the raw audio reads bypass its buffered
// stream, which copies part of every read twice. Sector s of the disc is bytes s x 2352 onwards
// of the file, as libcdio reads an image's audio.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/disc/disc.h"

namespace disc {

class BinFile {
 public:
  BinFile() = default;
  ~BinFile();
  BinFile(BinFile&& other) noexcept;
  BinFile& operator=(BinFile&& other) noexcept;
  BinFile(const BinFile&) = delete;
  BinFile& operator=(const BinFile&) = delete;

  // Opens the file for reading; false (and stays closed) when it cannot.
  bool Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  // Whether the file still holds sectors 0 to nSectors - 1 whole (it may shrink while open).
  bool Holds(std::int64_t nSectors) const;

  // Reads `count` sectors from `first` (0 or more) into out, which holds at least count x 2352
  // bytes. Bytes past the end of the file read as zeros; kReadFault when the file cannot be read
  // or not even one whole sector of it is there.
  DriveStatus Read(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) const;
  // The same read, of which only bytes [skip, skip + out.size()) are wanted: they land in out.
  DriveStatus Read(std::int32_t first, std::uint32_t count, std::uint32_t skip, std::span<std::uint8_t> out) const;
  // The same read of a file that must hold the sectors whole (Holds): kReadFault when it no
  // longer does. The file's length is looked at only when the read itself does not show that
  // every byte of the sectors is there.
  DriveStatus ReadWhole(std::int32_t first, std::uint32_t count, std::uint32_t skip, std::span<std::uint8_t> out) const;

 private:
  // Reads into out from byte `start`, up to the end of the file; the bytes read, -1 on an error.
  std::int64_t ReadFrom(std::int64_t start, std::span<std::uint8_t> out) const;

  int fd_ = -1;
};

}  // namespace disc
