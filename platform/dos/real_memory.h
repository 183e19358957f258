// The real-mode address space: 1 MiB of bytes addressed as segment:offset, linear address =
// segment x 16 + offset. Everything that real-mode software (the CD-ROM extensions, the device
// driver) reads or writes goes through here, bounds-checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace dos {

constexpr std::uint32_t kRealMemorySize = 1u << 20;

constexpr std::uint32_t Linear(std::uint16_t segment, std::uint16_t offset) {
  return static_cast<std::uint32_t>(segment) * 16u + offset;
}

class RealMemory {
 public:
  RealMemory();

  // The bytes [linear, linear + length), or an empty span when any of them lies outside the
  // address space. A zero-length range at or below the end is a valid empty span.
  std::span<std::uint8_t> Range(std::uint32_t linear, std::uint32_t length);
  bool Contains(std::uint32_t linear, std::uint32_t length) const;

  std::span<std::uint8_t> All() { return {bytes_.get(), kRealMemorySize}; }

 private:
  struct Release {
    void operator()(std::uint8_t* p) const;
  };
  // Zeroed pages from the system, touched only where used: memory nobody uses costs nothing.
  std::unique_ptr<std::uint8_t[], Release> bytes_;
};

}  // namespace dos
