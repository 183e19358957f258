/*
 * Hands out paragraph-aligned blocks of the arena by first fit and finds them again by selector.
 * Two maps describe the same blocks, one by selector and one by linear start, so Allocate and Free
 * must change both together. Free runs are recorded nowhere: they are the gaps between the entries
 * of used_ and after the last one up to end_.
 */
#include "platform/dos/conventional_memory.h"

#include <algorithm>
#include <cstring>

namespace dos {

ConventionalMemory::ConventionalMemory(RealMemory& memory, std::uint32_t freeBytes)
    : memory_(memory),
      end_(kArenaBase + (std::min(freeBytes, kMaxConventionalBytes) & ~15u)) {}

std::uint16_t ConventionalMemory::NextSelector() {
  // LDT-style selectors (index x 8 + TI + RPL 3); skip any still in use after a wrap.
  do {
    lastSelector_ = static_cast<std::uint16_t>(lastSelector_ + 8);
    if (lastSelector_ < 0x000F) lastSelector_ = 0x000F;
  } while (blocks_.count(lastSelector_) != 0);
  return lastSelector_;
}

std::optional<DosBlock> ConventionalMemory::Allocate(std::uint32_t bytes) {
  // The upper bound also keeps the rounding below from overflowing.
  if (bytes == 0 || bytes > end_ - kArenaBase) return std::nullopt;
  const std::uint32_t paragraphs = (bytes + 15) / 16;
  std::uint32_t candidate = kArenaBase;
  // Blocks come in address order, so candidate is the end of the last one passed and start -
  // candidate the gap before the next; 100 bytes need 7 paragraphs, a gap of 112.
  for (const auto& [start, length] : used_) {
    if (start - candidate >= paragraphs * 16) break;
    candidate = start + length * 16;
  }
  if (candidate > end_ || end_ - candidate < paragraphs * 16) return std::nullopt;

  const std::uint16_t selector = NextSelector();
  blocks_[selector] = Block{candidate, paragraphs, bytes};
  used_[candidate] = paragraphs;
  std::memset(memory_.Range(candidate, paragraphs * 16).data(), 0, paragraphs * 16);
  return DosBlock{static_cast<std::uint16_t>(candidate / 16), selector, bytes};
}

bool ConventionalMemory::Free(std::uint16_t selector) {
  auto it = blocks_.find(selector);
  if (it == blocks_.end()) return false;
  used_.erase(it->second.linear);
  blocks_.erase(it);
  return true;
}

std::optional<DosBlock> ConventionalMemory::Find(std::uint16_t selector) const {
  auto it = blocks_.find(selector);
  if (it == blocks_.end()) return std::nullopt;
  return DosBlock{static_cast<std::uint16_t>(it->second.linear / 16), selector, it->second.bytes};
}

// The sum of all gaps, so one block of this size may still not fit.
std::uint32_t ConventionalMemory::FreeBytes() const {
  std::uint32_t used = 0;
  for (const auto& [start, length] : used_) used += length * 16;
  return end_ - kArenaBase - used;
}

}  // namespace dos
