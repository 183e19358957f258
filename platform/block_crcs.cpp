/*
 * Cuts a stream into fixed-size blocks as it arrives, carrying the CRC of the unfinished block
 * over from one call to the next.
 */
#include "platform/block_crcs.h"

#include <algorithm>

#include "platform/crc32.h"

namespace platform {

void BlockCrcs::Add(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::size_t inBlock = static_cast<std::size_t>(bytes_ % blockBytes_);
    const std::size_t take = std::min(bytes.size(), blockBytes_ - inBlock);
    open_ = UpdateCrc32(open_, bytes.first(take));
    bytes_ += take;
    bytes = bytes.subspan(take);
    // With 1024-byte blocks, adding 1000 bytes and then 100 closes the first block after 24 and
    // leaves 76 open.
    if (inBlock + take == blockBytes_) {
      whole_.push_back(open_);
      open_ = 0;
    }
  }
}

std::vector<std::uint32_t> BlockCrcs::Crcs() const {
  std::vector<std::uint32_t> crcs;
  crcs.reserve(whole_.size() + 1);
  crcs.assign(whole_.begin(), whole_.end());
  if (bytes_ % blockBytes_ != 0) crcs.push_back(open_);
  return crcs;
}

}  // namespace platform
