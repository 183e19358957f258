// Conventional memory: a paragraph-granular arena inside real-mode memory, from which
// GlobalDosAlloc takes blocks. Each block is known by its real-mode segment and by a
// protected-mode selector; its bytes are contiguous and zero-filled when handed out.
// Bookkeeping lives outside the arena, so a block of N bytes costs exactly N rounded up to 16.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "platform/dos/real_memory.h"

namespace dos {

// The arena starts above the interrupt vectors and BIOS data and ends at 640 KiB.
constexpr std::uint32_t kArenaBase = 0x01000;
constexpr std::uint32_t kArenaLimit = 0xA0000;
constexpr std::uint32_t kMaxConventionalBytes = kArenaLimit - kArenaBase;

struct DosBlock {
  std::uint16_t segment;
  std::uint16_t selector;
  std::uint32_t bytes;  // as asked for
};

class ConventionalMemory {
 public:
  // freeBytes of the arena are available (rounded down to whole paragraphs, at most
  // kMaxConventionalBytes).
  ConventionalMemory(RealMemory& memory, std::uint32_t freeBytes);

  // First fit; nullopt when bytes is 0 or no free run is large enough.
  std::optional<DosBlock> Allocate(std::uint32_t bytes);
  // false when the selector names no block.
  bool Free(std::uint16_t selector);

  // The block a selector names, or nullopt.
  std::optional<DosBlock> Find(std::uint16_t selector) const;
  std::uint32_t FreeBytes() const;
  std::size_t BlockCount() const { return blocks_.size(); }

 private:
  struct Block {
    std::uint32_t linear;
    std::uint32_t paragraphs;
    std::uint32_t bytes;
  };
  std::uint16_t NextSelector();

  RealMemory& memory_;
  std::uint32_t end_;                              // linear end of the usable arena
  std::map<std::uint16_t, Block> blocks_;          // by selector
  std::map<std::uint32_t, std::uint32_t> used_;    // linear start -> paragraphs, ordered
  std::uint16_t lastSelector_ = 0x0007;
};

}  // namespace dos
