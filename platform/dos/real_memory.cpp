/*
 * Allocates the zeroed address space and hands out only ranges that fit wholly inside it.
 */
#include "platform/dos/real_memory.h"

#include <cstdlib>
#include <new>

namespace dos {

void RealMemory::Release::operator()(std::uint8_t* p) const { std::free(p); }

RealMemory::RealMemory() : bytes_(static_cast<std::uint8_t*>(std::calloc(kRealMemorySize, 1))) {
  if (!bytes_) throw std::bad_alloc();
}

bool RealMemory::Contains(std::uint32_t linear, std::uint32_t length) const {
  // Subtracting cannot wrap, as linear + length could: at 0xFFFFF one byte is left, so a length of
  // 2 fails.
  return linear <= kRealMemorySize && length <= kRealMemorySize - linear;
}

std::span<std::uint8_t> RealMemory::Range(std::uint32_t linear, std::uint32_t length) {
  if (!Contains(linear, length)) return {};
  return {bytes_.get() + linear, length};
}

}  // namespace dos
