#include "platform/crc32.h"

#include <immintrin.h>
#include <libdeflate.h>

namespace platform {
namespace {

// Folding constants of the reflected polynomial EDB88320h: for a fold over D bits, the low
// quadword of each lane is multiplied by x^(D+32) and the high one by x^(D-32), both mod P,
// bit-reversed and shifted left once.
constexpr long long kFold1024Lo = 0x1e88ef372, kFold1024Hi = 0x14a7fe880;
constexpr long long kFold256Lo = 0x0f1da05aa, kFold256Hi = 0x15a546366;
constexpr long long kFold128Lo = 0x1751997d0, kFold128Hi = 0x0ccaa009e;
constexpr long long kFold64 = 0x163cd6124;                            // x^64
constexpr long long kBarrettPoly = 0x1db710641, kBarrettMu = 0x1f7011641;  // P', floor(x^64 / P)'

constexpr std::size_t kWideBlock = 128;  // four 256-bit registers (more do not run faster)

#define WIDE_TARGET __attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1")))

WIDE_TARGET inline __m256i Fold(__m256i x, __m256i k, __m256i data) {
  return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00), _mm256_clmulepi64_epi128(x, k, 0x11)),
                          data);
}

WIDE_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i data) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), data);
}

WIDE_TARGET inline __m256i Load(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The 32-bit remainder of a 128-bit value (Barrett reduction).
WIDE_TARGET std::uint32_t Reduce(__m128i x) {
  const __m128i k128 = _mm_set_epi64x(kFold128Hi, kFold128Lo);
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  x = _mm_xor_si128(_mm_clmulepi64_si128(x, k128, 0x10), _mm_srli_si128(x, 8));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), _mm_set_epi64x(0, kFold64), 0x00),
                    _mm_srli_si128(x, 4));
  const __m128i barrett = _mm_set_epi64x(kBarrettMu, kBarrettPoly);
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), barrett, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(t, x), 1));
}

// The raw (not inverted) CRC state after the first *pBytes bytes at p, at least 256; sets
// *pBytes to the bytes taken (all but fewer than 16).
WIDE_TARGET std::uint32_t FoldWide(std::uint32_t raw, const std::uint8_t* p, std::size_t* pBytes) {
  std::size_t n = *pBytes;
  const __m256i k1024 = _mm256_set_epi64x(kFold1024Hi, kFold1024Lo, kFold1024Hi, kFold1024Lo);
  const __m256i k256 = _mm256_set_epi64x(kFold256Hi, kFold256Lo, kFold256Hi, kFold256Lo);
  const __m128i k128 = _mm_set_epi64x(kFold128Hi, kFold128Lo);
  __m256i x0 = _mm256_xor_si256(Load(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(raw))));
  __m256i x1 = Load(p + 32), x2 = Load(p + 64), x3 = Load(p + 96);
  const std::uint8_t* q = p + kWideBlock;
  for (n -= kWideBlock; n >= kWideBlock; n -= kWideBlock, q += kWideBlock) {
    x0 = Fold(x0, k1024, Load(q));
    x1 = Fold(x1, k1024, Load(q + 32));
    x2 = Fold(x2, k1024, Load(q + 64));
    x3 = Fold(x3, k1024, Load(q + 96));
  }
  x3 = Fold(Fold(Fold(x0, k256, x1), k256, x2), k256, x3);
  __m128i x = Fold(_mm256_castsi256_si128(x3), k128, _mm256_extracti128_si256(x3, 1));
  for (; n >= 16; n -= 16, q += 16) x = Fold(x, k128, _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
  *pBytes = static_cast<std::size_t>(q - p);
  return Reduce(x);
}

bool HasWideFolding() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq") &&
                          __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}

}  // namespace

// Long runs fold 128 bytes at a time with 256-bit carry-less multiplication where the processor
// has it; the rest (and other processors) go to libdeflate, which folds 16 bytes at a time.
std::uint32_t UpdateCrc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  if (bytes.size() >= 2 * kWideBlock && HasWideFolding()) {
    done = bytes.size();
    crc = ~FoldWide(~crc, bytes.data(), &done);
  }
  return libdeflate_crc32(crc, bytes.data() + done, bytes.size() - done);
}

}  // namespace platform
