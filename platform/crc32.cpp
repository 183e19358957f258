#include "platform/crc32.h"

#include <libdeflate.h>

namespace platform {

// libdeflate folds with carry-less multiplication where the processor has it: a whole disc's
// audio costs a few milliseconds.
std::uint32_t UpdateCrc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

}  // namespace platform
