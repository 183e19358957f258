#include "library/extraction/resample_kernels.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KELP_X86_KERNELS 1
#endif

namespace {

constexpr DWORD kPhases = 320;
constexpr DWORD kCycleFrames = 441;
constexpr std::int32_t kOne = 1 << 23;  // weight 1 in fixed point

std::int16_t GetSample(const BYTE* p) {
  std::int16_t n;
  std::memcpy(&n, p, sizeof n);
  return n;
}

void PutSample(BYTE* p, std::int16_t n) { std::memcpy(p, &n, sizeof n); }

}  // namespace

bool PrepareFastRateTables(const RateTables& tables, FastRateTables& fast) {
  for (DWORD i = 0; i < kPhases; ++i) {
    const double dNext = static_cast<double>(tables.fWeightNext[i]) * kOne;
    const double dCur = static_cast<double>(tables.fWeightCur[i]) * kOne;
    const auto nNext = static_cast<std::int32_t>(dNext);
    const auto nCur = static_cast<std::int32_t>(dCur);
    if (nNext != dNext || nCur != dCur || nNext < 0 || nCur < 0 || nNext + nCur != kOne) return false;
    const auto nCurHigh = static_cast<std::int16_t>(nCur >> 9), nCurLow = static_cast<std::int16_t>(nCur & 511);
    const auto nNextHigh = static_cast<std::int16_t>(nNext >> 9), nNextLow = static_cast<std::int16_t>(nNext & 511);
    for (int k = 0; k < 4; k += 2) {
      fast.wHigh[4 * i + k] = nCurHigh;
      fast.wHigh[4 * i + k + 1] = nNextHigh;
      fast.wLow[4 * i + k] = nCurLow;
      fast.wLow[4 * i + k + 1] = nNextLow;
    }
    fast.nSrcFrame[i] = tables.nSrcFrame[i];
  }
  for (DWORD g = 0; g < kPhases / 4; ++g) {
    const std::int32_t nBase = tables.nSrcFrame[4 * g];
    for (DWORD k = 0; k < 4; ++k) {
      const std::int32_t nRel = tables.nSrcFrame[4 * g + k] - nBase;
      if (nRel < 0 || nRel + 1 > 7) return false;
      fast.nPerm[8 * g + 2 * k] = nRel;
      fast.nPerm[8 * g + 2 * k + 1] = nRel + 1;
    }
  }
  return true;
}

void ResampleFramesPlain(BYTE* samples, DWORD jFirst, DWORD outFrames, const RateTables& tables) {
  DWORD i = jFirst % kPhases;
  DWORD b = jFirst / kPhases * kCycleFrames;
  for (DWORD j = jFirst; j < outFrames; ++j, ++i) {
    if (i == kPhases) {
      i = 0;
      b += kCycleFrames;
    }
    const BYTE* pIn = samples + 4 * (b + static_cast<DWORD>(tables.nSrcFrame[i]));
    const double dCur = tables.fWeightCur[i];
    const double dNext = tables.fWeightNext[i];
    // Read both input frames before frame j is written over (it may be input frame n).
    const double dLeft = GetSample(pIn) * dCur + GetSample(pIn + 4) * dNext;
    const double dRight = GetSample(pIn + 2) * dCur + GetSample(pIn + 6) * dNext;
    PutSample(samples + 4 * j, static_cast<std::int16_t>(dLeft));
    PutSample(samples + 4 * j + 2, static_cast<std::int16_t>(dRight));
  }
}

#ifdef KELP_X86_KERNELS

// The fixed-point form of one output sample, per 32-bit lane. A lane holds the pair (a, b) of
// the earlier and later input sample; hi = a*Ch + b*Nh and lo = a*Cl + b*Nl, so the exact value
// times 2^23 is V = 512 hi + lo (up to 39 bits, never formed). Truncation toward zero is
// floor(V / 2^23) for V >= 0 and floor((V + 2^23 - 1) / 2^23) below; the sign of V is the sign
// of floor(V / 512) = hi + (lo >> 9), and the divisions are taken in two steps, 512 then 2^14.
// Bounds: |hi| <= 2^29, |lo| < 2^25, so nothing overflows.

bool VectorKernelsBuilt() { return true; }

DWORD ResampleFramesSse2(BYTE* samples, DWORD frames, DWORD outFrames, const FastRateTables& fast) {
  (void)frames;  // each load reads frames n and n + 1 of an output frame that exists
  const __m128i kBias = _mm_set1_epi32(kOne - 1);
  auto Convert = [&](const BYTE* p0, const BYTE* p1, DWORD i) {
    __m128i v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1)));
    // (L n, R n, L n+1, R n+1) -> (L n, L n+1), (R n, R n+1)
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 2, 0));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i hi = _mm_madd_epi16(v, _mm_load_si128(reinterpret_cast<const __m128i*>(fast.wHigh + 4 * i)));
    const __m128i lo = _mm_madd_epi16(v, _mm_load_si128(reinterpret_cast<const __m128i*>(fast.wLow + 4 * i)));
    const __m128i neg = _mm_srai_epi32(_mm_add_epi32(hi, _mm_srai_epi32(lo, 9)), 31);
    const __m128i lo2 = _mm_add_epi32(lo, _mm_and_si128(neg, kBias));
    return _mm_srai_epi32(_mm_add_epi32(hi, _mm_srai_epi32(lo2, 9)), 14);
  };
  DWORD j = 0, i = 0, b = 0;
  for (; j + 4 <= outFrames; j += 4, i += 4) {
    if (i == kPhases) {
      i = 0;
      b += kCycleFrames;
    }
    const BYTE* pCycle = samples + 4 * b;
    const __m128i r0 = Convert(pCycle + 4 * fast.nSrcFrame[i], pCycle + 4 * fast.nSrcFrame[i + 1], i);
    const __m128i r1 = Convert(pCycle + 4 * fast.nSrcFrame[i + 2], pCycle + 4 * fast.nSrcFrame[i + 3], i + 2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + 4 * j), _mm_packs_epi32(r0, r1));
  }
  return j;
}

__attribute__((target("avx2"))) DWORD ResampleFramesAvx2(BYTE* samples, DWORD frames, DWORD outFrames,
                                                         const FastRateTables& fast) {
  const __m256i kBias = _mm256_set1_epi32(kOne - 1);
  // Within each frame pair of a lane: (L n, R n, L n+1, R n+1) -> (L n, L n+1), (R n, R n+1).
  const __m256i kInterleave = _mm256_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15,  //
                                               0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15);
  auto Convert = [&](const BYTE* pWindow, DWORD i) __attribute__((target("avx2"))) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pWindow));
    v = _mm256_permutevar8x32_epi32(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(fast.nPerm + 2 * i)));
    v = _mm256_shuffle_epi8(v, kInterleave);
    const __m256i hi = _mm256_madd_epi16(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(fast.wHigh + 4 * i)));
    const __m256i lo = _mm256_madd_epi16(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(fast.wLow + 4 * i)));
    const __m256i neg = _mm256_srai_epi32(_mm256_add_epi32(hi, _mm256_srai_epi32(lo, 9)), 31);
    const __m256i lo2 = _mm256_add_epi32(lo, _mm256_and_si256(neg, kBias));
    return _mm256_srai_epi32(_mm256_add_epi32(hi, _mm256_srai_epi32(lo2, 9)), 14);
  };
  DWORD j = 0, i = 0, b = 0;
  // Eight output frames a step; each group of four reads an 8-frame window from its first index.
  for (; j + 8 <= outFrames; j += 8, i += 8) {
    if (i == kPhases) {
      i = 0;
      b += kCycleFrames;
    }
    const DWORD n0 = b + static_cast<DWORD>(fast.nSrcFrame[i]);
    const DWORD n1 = b + static_cast<DWORD>(fast.nSrcFrame[i + 4]);
    if (n1 + 8 > frames) break;
    const __m256i r0 = Convert(samples + 4 * n0, i);
    const __m256i r1 = Convert(samples + 4 * n1, i + 4);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(r0, r1), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples + 4 * j), packed);
  }
  return j;
}

bool Avx2Supported() { return __builtin_cpu_supports("avx2"); }

#else

bool VectorKernelsBuilt() { return false; }
DWORD ResampleFramesSse2(BYTE*, DWORD, DWORD, const FastRateTables&) { return 0; }
DWORD ResampleFramesAvx2(BYTE*, DWORD, DWORD, const FastRateTables&) { return 0; }
bool Avx2Supported() { return false; }

#endif
