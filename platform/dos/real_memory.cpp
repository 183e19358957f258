#include "platform/dos/real_memory.h"

namespace dos {

RealMemory::RealMemory() : bytes_(std::make_unique<std::uint8_t[]>(kRealMemorySize)) {}

bool RealMemory::Contains(std::uint32_t linear, std::uint32_t length) const {
  return linear <= kRealMemorySize && length <= kRealMemorySize - linear;
}

std::span<std::uint8_t> RealMemory::Range(std::uint32_t linear, std::uint32_t length) {
  if (!Contains(linear, length)) return {};
  return {bytes_.get() + linear, length};
}

}  // namespace dos
