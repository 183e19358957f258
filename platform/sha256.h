// SHA-256 (FIPS 180-4) of bytes, for the rip log's closing line: no library the build already
// links exports one (libcurl's TLS backend and libFLAC keep theirs to themselves).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

class Sha256 {
 public:
  Sha256();
  // Takes more bytes; not after Digest.
  void Update(std::span<const std::uint8_t> bytes);
  // The digest of everything taken; once.
  std::array<std::uint8_t, 32> Digest();

 private:
  void Block(const std::uint8_t* block);
  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // bytes taken
};

// The digest of `text` in lower-case hex, as sha256sum prints it.
std::string Sha256Hex(std::string_view text);

}  // namespace platform
