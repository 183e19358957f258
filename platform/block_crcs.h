// The CRC-32 (crc32.h) of each block of a stream of bytes, taken as the bytes pass, so that two
// copies of a stream can later be compared block by block to find where they differ without
// reading either again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

class BlockCrcs {
 public:
  explicit BlockCrcs(std::size_t blockBytes) : blockBytes_(blockBytes) {}

  // Folds the next bytes of the stream in.
  void Add(std::span<const std::uint8_t> bytes);
  // The CRC of each whole block so far, then that of the bytes after the last whole block when
  // there are any (a shorter last block).
  std::vector<std::uint32_t> Crcs() const;
  std::uint64_t Bytes() const { return bytes_; }

 private:
  std::size_t blockBytes_;
  std::uint64_t bytes_ = 0;
  std::vector<std::uint32_t> whole_;  // of the whole blocks
  std::uint32_t open_ = 0;            // of the bytes of the block not yet whole
};

}  // namespace platform
