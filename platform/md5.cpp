/*
 * Computes an MD5 digest from bytes that arrive in pieces of any size. Update hands whole 64-byte
 * blocks to Blocks, straight from the input where it can, and keeps the remainder in buffer_,
 * which holds fewer than 64 bytes between calls. Blocks runs the 64 steps on each block and adds
 * the outcome to state_. Digest sends its padding through Update as well, so it changes the state
 * it reads the result from.
 */
#include "platform/md5.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// n must be from 1 to 31, as a shift by 32 is undefined; kShift holds 4 to 23.
std::uint32_t Rotl(std::uint32_t x, int n) { return x << n | x >> (32 - n); }

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: 01 02 03 04
// gives 0x04030201.
std::uint32_t LittleWord(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// The rounds' additive constants, floor(abs(sin(i + 1)) * 2^32), and shifts (RFC 1321, 3.4).
constexpr std::uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Step I of the 64, its round's function, word and shift known when it is compiled: the steps
// unrolled, the four registers renamed rather than moved.
template <int I>
inline void Step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, const std::uint32_t* x) {
  std::uint32_t f;
  int k;
  if constexpr (I < 16) {
    f = d ^ (b & (c ^ d));
    k = I;
  } else if constexpr (I < 32) {
    f = c ^ (d & (b ^ c));
    // The mask is a remainder by 16: step 16 takes word 81 & 15 = 1, step 17 word 86 & 15 = 6.
    k = (5 * I + 1) & 15;
  } else if constexpr (I < 48) {
    f = b ^ c ^ d;
    k = (3 * I + 5) & 15;
  } else {
    f = c ^ (b | ~d);
    k = (7 * I) & 15;
  }
  a = b + Rotl(a + f + kT[I] + x[k], kShift[I / 16][I & 3]);
}

// Each step writes its first argument, which the next step takes as its b. After four steps the
// registers are back in their places, so the recursion passes them in the same order; if constexpr
// ends it at 64.
template <int I>
inline void Steps(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d, const std::uint32_t* x) {
  if constexpr (I < 64) {
    Step<I>(a, b, c, d, x);
    Step<I + 1>(d, a, b, c, x);
    Step<I + 2>(c, d, a, b, x);
    Step<I + 3>(b, c, d, a, x);
    Steps<I + 4>(a, b, c, d, x);
  }
}

}  // namespace

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void Md5::Blocks(const std::uint8_t* blocks, std::size_t count) {
  for (; count > 0; --count, blocks += 64) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LittleWord(blocks + 4 * i);
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    Steps<0>(a, b, c, d, x);
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
  }
}

void Md5::Update(std::span<const std::uint8_t> bytes) {
  length_ += bytes.size();
  if (buffered_ > 0) {
    const std::size_t take = std::min(bytes.size(), buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, bytes.data(), take);
    buffered_ += take;
    bytes = bytes.subspan(take);
    // Still short of a block: going on would copy to the start of buffer_ and reset buffered_,
    // losing what is held.
    if (buffered_ < buffer_.size()) return;
    Blocks(buffer_.data(), 1);
    buffered_ = 0;
  }
  Blocks(bytes.data(), bytes.size() / 64);
  const std::size_t rest = bytes.size() % 64;
  std::memcpy(buffer_.data(), bytes.data() + bytes.size() - rest, rest);
  buffered_ = rest;
}

std::array<std::uint8_t, 16> Md5::Digest() {
  // A 1 bit, zeros to 56 bytes of the last block, then the length in bits, little-endian (3.1, 3.2).
  const std::uint64_t bits = length_ * 8;
  std::uint8_t pad[72] = {0x80};
  // Padding plus length must end on a block: 55 bytes held need 1 byte, but 56 leave no room for
  // the length and need 64, running into a second block. That longest case, 64 + 8, is the size of
  // pad.
  const std::size_t padLength = (buffered_ < 56 ? 56 : 120) - buffered_;
  for (int i = 0; i < 8; ++i) pad[padLength + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  // Adds the padding to length_ too, which is why the bit count was taken before.
  Update({pad, padLength + 8});
  std::array<std::uint8_t, 16> digest;
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<std::uint8_t>(state_[i / 4] >> (8 * (i % 4)));
  return digest;
}

}  // namespace platform
