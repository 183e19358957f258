// MD5 (RFC 1321) of bytes, for the signature a FLAC stream carries of its audio: no library the
// build already links exports one (libFLAC keeps its own to itself). Not for anything that must
// resist a forger.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace platform {

class Md5 {
 public:
  Md5();
  // Takes more bytes; not after Digest.
  void Update(std::span<const std::uint8_t> bytes);
  // The digest of everything taken; once.
  std::array<std::uint8_t, 16> Digest();

 private:
  void Blocks(const std::uint8_t* blocks, std::size_t count);
  std::array<std::uint32_t, 4> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // bytes taken
};

}  // namespace platform
