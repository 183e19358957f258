#include "platform/accuraterip.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// Folds `count` samples from p, the first at position `at`, into low and high.
void FoldPlain(const std::uint8_t* p, std::uint64_t count, std::uint32_t at, std::uint32_t& low, std::uint32_t& high) {
  for (std::uint64_t k = 0; k < count; ++k, p += 4, ++at) {
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);  // little-endian host: the sample as the disc holds it
    const std::uint64_t product = static_cast<std::uint64_t>(word) * at;
    low += static_cast<std::uint32_t>(product);
    high += static_cast<std::uint32_t>(product >> 32);
  }
}

// Eight samples a step: each 64-bit product lands in a lane as its low and high halves, so that
// 32-bit additions keep the two sums apart (both modulo 2^32). The tail goes to FoldPlain.
__attribute__((target("avx2"))) void FoldWide(const std::uint8_t* p, std::uint64_t count, std::uint32_t at,
                                              std::uint32_t& low, std::uint32_t& high) {
  __m256i positions = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(at)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256i step = _mm256_set1_epi32(8);
  __m256i sums = _mm256_setzero_si256();
  std::uint64_t k = 0;
  for (; k + 8 <= count; k += 8, p += 32) {
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    sums = _mm256_add_epi32(sums, _mm256_mul_epu32(words, positions));
    sums = _mm256_add_epi32(sums, _mm256_mul_epu32(_mm256_srli_epi64(words, 32), _mm256_srli_epi64(positions, 32)));
    positions = _mm256_add_epi32(positions, step);
  }
  alignas(32) std::uint32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums);
  for (int lane = 0; lane < 8; lane += 2) {
    low += lanes[lane];
    high += lanes[lane + 1];
  }
  FoldPlain(p, count - k, at + static_cast<std::uint32_t>(k), low, high);
}

bool HasWideMultiplication() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

}  // namespace

AccurateRipWindow AccurateRipWindowOf(std::uint32_t trackSamples, bool firstTrack, bool lastTrack) {
  AccurateRipWindow window{1, trackSamples};
  if (firstTrack) window.first = kAccurateRipSkippedSamples;
  if (lastTrack) window.last = trackSamples > kAccurateRipSkippedSamples ? trackSamples - kAccurateRipSkippedSamples : 0;
  return window;
}

void UpdateAccurateRip(AccurateRipSums& sums, std::span<const std::uint8_t> samples, std::uint32_t position,
                       AccurateRipWindow window) {
  // The samples of this run whose positions lie in the window: [lo, hi).
  const std::uint64_t begin = position, end = begin + samples.size() / 4;
  const std::uint64_t lo = std::max<std::uint64_t>(begin, window.first);
  const std::uint64_t hi = std::min<std::uint64_t>(end, std::uint64_t{window.last} + 1);
  if (lo >= hi) return;
  const std::uint8_t* p = samples.data() + (lo - begin) * 4;
  std::uint32_t low = 0, high = 0;
  if (HasWideMultiplication())
    FoldWide(p, hi - lo, static_cast<std::uint32_t>(lo), low, high);
  else
    FoldPlain(p, hi - lo, static_cast<std::uint32_t>(lo), low, high);
  sums.low += low;
  sums.high += high;
}

}  // namespace platform
