#include "library/extraction/resample_kernels.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KELP_X86_KERNELS 1
#endif

namespace {

constexpr DWORD kPhases = 320;
constexpr DWORD kCycleFrames = 441;
constexpr std::int32_t kOne = 1 << 23;  // weight 1 in fixed point

// The 16-byte slot of phase pair p (phases 2p, 2p + 1) in the AVX2 tables: within every four
// pairs, the order 0, 2, 1, 3, so that each 256-bit half-step takes pairs k and k + 2.
constexpr DWORD SlotOfPhasePair(DWORD p) {
  constexpr DWORD kOrder[4] = {0, 2, 1, 3};
  return p / 4 * 4 + kOrder[p % 4];
}

// The weight of the later frame of phase i times 2^23, exactly as BuildRateTables rounds it;
// PrepareFastRateTables refuses tables that differ, so the converter may plan on these.
constexpr std::int32_t NextWeightFixed(DWORD i) {
  const double p = static_cast<double>(i * kCycleFrames) * static_cast<double>(0.003125f);
  const auto n = static_cast<std::int32_t>(p);
  const auto t = static_cast<float>(p);
  return static_cast<std::int32_t>((static_cast<double>(t) - n) * kOne);
}

// The binary places phase i's weights need: both are multiples of 2^-PhaseBits(i).
constexpr int PhaseBits(DWORD i) {
  std::int32_t w = NextWeightFixed(i);
  if (w == 0) return 0;
  int nBits = 23;
  for (; (w & 1) == 0; w >>= 1) --nBits;
  return nBits;
}

// The places of the AVX2 group of four phases i, i + 1, i + 4, i + 5 (i even): at most 15 and
// a sum a*C + b*N of the weights in fixed point fits 31 bits with 16-bit weights (one
// multiply-add); 16, it fits 32 bits from two; beyond, it takes 39 bits, kept in two parts.
constexpr int GroupBits(DWORD i) {
  return std::max(std::max(PhaseBits(i), PhaseBits(i + 1)), std::max(PhaseBits(i + 4), PhaseBits(i + 5)));
}

// The first phase of the group whose slot holds phase pair p.
constexpr DWORD GroupOfPhasePair(DWORD p) { return 8 * (p / 4) + 2 * (p % 2); }

// Whether the later frame of phase i weighs more than the earlier one (exactly 1/2: neither).
constexpr bool LaterWeighsMore(DWORD i) { return NextWeightFixed(i) > kOne / 2; }
constexpr bool HalfAndHalf(DWORD i) { return NextWeightFixed(i) == kOne / 2; }

// A group at 16 places where no phase weighs both frames 1/2 takes the base form: each pair
// holds the sample of the lighter frame low and that of the heavier, s, high, and with W < 2^15
// the lighter weight in fixed point, a*C + b*N = s * 2^16 + (lighter - s) * W: the pair with its
// low half cleared plus one multiply-add by (W, -W).
constexpr bool BaseForm(DWORD i) {
  return GroupBits(i) == 16 && !HalfAndHalf(i) && !HalfAndHalf(i + 1) && !HalfAndHalf(i + 4) && !HalfAndHalf(i + 5);
}

constexpr int kWideBits = 23;  // the scale of groups past 16 places

std::int16_t GetSample(const BYTE* p) {
  std::int16_t n;
  std::memcpy(&n, p, sizeof n);
  return n;
}

void PutSample(BYTE* p, std::int16_t n) { std::memcpy(p, &n, sizeof n); }

// The AVX2 weights of phases i and i + 1 in a group of nBits places, as (current, next) for the
// left and the right sample: at most 16 places, weight * 2^nBits split at bit 0 (all in
// pHigh) or bit 1; beyond, weight * 2^23 split at bit 9. In the base form they are (W, -W)
// for (lighter, heavier). False when a weight does not fit.
bool FillSlotWeights(const RateTables& tables, DWORD i, int nBits, bool bBaseForm, std::int16_t* pHigh,
                     std::int16_t* pLow) {
  const int nDrop = nBits <= 16 ? kWideBits - nBits : 0;
  const int nSplit = nBits <= 15 || bBaseForm ? 0 : nBits == 16 ? 1 : 9;
  for (DWORD k = 0; k < 2; ++k) {
    const auto nNext = static_cast<std::int32_t>(static_cast<double>(tables.fWeightNext[i + k]) * kOne);
    std::int32_t nWeights[2] = {kOne - nNext, nNext};
    const bool bSwap = bBaseForm && nNext < kOne / 2;  // the earlier frame is the heavier one
    if (bBaseForm) {
      const std::int32_t nLight = bSwap ? nNext : kOne - nNext;
      nWeights[0] = nLight;
      nWeights[1] = -nLight;
    }
    for (int w = 0; w < 2; ++w) {
      const std::int32_t n = nWeights[w] >> nDrop;
      if ((n << nDrop) != nWeights[w] || (n >> nSplit) > 32767 || (n >> nSplit) < -32768) return false;
      for (int ch = 0; ch < 2; ++ch) {
        pHigh[4 * k + 2 * ch + w] = static_cast<std::int16_t>(n >> nSplit);
        pLow[4 * k + 2 * ch + w] = static_cast<std::int16_t>(n & ((1 << nSplit) - 1));
      }
    }
  }
  return true;
}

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
    if (tables.nSrcFrame[i] != static_cast<std::int16_t>(kCycleFrames * i / kPhases)) return false;
    if (nNext != NextWeightFixed(i)) return false;
  }
  for (DWORD i = 0; i < kPhases; i += 2) {
    const DWORD nSlot = SlotOfPhasePair(i / 2);
    const DWORD nGroup = GroupOfPhasePair(i / 2);
    if (!FillSlotWeights(tables, i, GroupBits(nGroup), BaseForm(nGroup), fast.wHighSlots + 8 * nSlot,
                         fast.wLowSlots + 8 * nSlot))
      return false;
    for (DWORD k = 0; k < 2; ++k) {  // the windows of the AVX2 converter's shuffles
      const std::int32_t nRel = tables.nSrcFrame[i + k] - tables.nSrcFrame[i];
      if (nRel < 0 || nRel + 1 > 3) return false;
    }
  }
  return true;
}

void ResampleFramesPlain(const BYTE* pIn, BYTE* pOut, DWORD jFirst, DWORD outFrames, const RateTables& tables) {
  DWORD i = jFirst % kPhases;
  DWORD b = jFirst / kPhases * kCycleFrames;
  for (DWORD j = jFirst; j < outFrames; ++j, ++i) {
    if (i == kPhases) {
      i = 0;
      b += kCycleFrames;
    }
    const BYTE* pFrame = pIn + 4 * (b + static_cast<DWORD>(tables.nSrcFrame[i]));
    const double dCur = tables.fWeightCur[i];
    const double dNext = tables.fWeightNext[i];
    // Read both input frames before frame j is written over (in place, it may be input frame n).
    const double dLeft = GetSample(pFrame) * dCur + GetSample(pFrame + 4) * dNext;
    const double dRight = GetSample(pFrame + 2) * dCur + GetSample(pFrame + 6) * dNext;
    PutSample(pOut + 4 * j, static_cast<std::int16_t>(dLeft));
    PutSample(pOut + 4 * j + 2, static_cast<std::int16_t>(dRight));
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

DWORD ResampleFramesSse2(const BYTE* pIn, BYTE* pOut, DWORD frames, DWORD outFrames, const FastRateTables& fast,
                         DWORD jFirst) {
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
  DWORD j = jFirst, i = jFirst % kPhases, b = jFirst / kPhases * kCycleFrames;
  for (; j + 4 <= outFrames; j += 4, i += 4) {
    if (i == kPhases) {
      i = 0;
      b += kCycleFrames;
    }
    const BYTE* pCycle = pIn + 4 * b;
    const __m128i r0 = Convert(pCycle + 4 * fast.nSrcFrame[i], pCycle + 4 * fast.nSrcFrame[i + 1], i);
    const __m128i r1 = Convert(pCycle + 4 * fast.nSrcFrame[i + 2], pCycle + 4 * fast.nSrcFrame[i + 3], i + 2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + 4 * j), _mm_packs_epi32(r0, r1));
  }
  return j;
}

namespace {

// The earlier input frame of phase i, as the index table holds it (checked when the fast
// tables are prepared); a constant, so that the unrolled cycle below addresses its windows
// with fixed displacements.
constexpr DWORD SourceFrame(DWORD i) { return kCycleFrames * i / kPhases; }

// The step from the earlier input frame of phase i to that of phase i + 1: 1 or 2.
constexpr int FrameStep(DWORD i) { return static_cast<int>(SourceFrame(i + 1) - SourceFrame(i)); }

// What a group's byte shuffle depends on: bit 0 (1) set where the low (high) half's second
// phase starts two frames on, bits 2 to 5 set where a phase of the base form (i, i + 1, i + 4,
// i + 5) takes its pair as (later, earlier).
constexpr int ShuffleKey(DWORD i) {
  int nKey = (FrameStep(i) - 1) | (FrameStep(i + 4) - 1) << 1;
  if (BaseForm(i)) {
    const DWORD nPhases[4] = {i, i + 1, i + 4, i + 5};
    for (int k = 0; k < 4; ++k) nKey |= (LaterWeighsMore(nPhases[k]) ? 0 : 1) << (2 + k);
  }
  return nKey;
}

// The keys that occur, in the order of first use: four of the plain pairs, and those of the
// base-form groups (a handful: the phases' weights repeat their pattern along the cycle).
struct ShuffleKeys {
  int n = 0;
  int nKeys[16] = {};
};

constexpr ShuffleKeys FindShuffleKeys() {
  ShuffleKeys keys;
  for (DWORD i = 0; i < kPhases; i += 2) {
    if (i % 8 >= 4) continue;  // the groups start at 0, 2, 8, 10, ...
    const int nKey = ShuffleKey(i);
    bool bKnown = false;
    for (int k = 0; k < keys.n; ++k) bKnown = bKnown || keys.nKeys[k] == nKey;
    if (!bKnown && keys.n < 16) keys.nKeys[keys.n++] = nKey;
  }
  return keys;
}
constexpr ShuffleKeys kShuffleKeys = FindShuffleKeys();
static_assert(kShuffleKeys.n <= 8, "the shuffles must fit in registers");

constexpr int ShuffleIndex(DWORD i) {
  for (int k = 0; k < kShuffleKeys.n; ++k)
    if (kShuffleKeys.nKeys[k] == ShuffleKey(i)) return k;
  return -1;
}

// The byte shuffles that turn the two 4-frame windows of a group into the pairs of the left
// and the right sample of its phases, one per key. Built once per call, so that they stay in
// registers.
struct PairShuffles {
  __m256i masks[kShuffleKeys.n];
};

__attribute__((target("avx2"))) PairShuffles MakePairShuffles() {
  PairShuffles shuffles;
  for (int m = 0; m < kShuffleKeys.n; ++m) {
    const int nKey = kShuffleKeys.nKeys[m];
    alignas(32) std::int8_t bytes[32];
    for (int half = 0; half < 2; ++half) {
      const int nStep = (nKey >> half & 1) + 1;
      for (int k = 0; k < 2; ++k) {
        const int nRel = k == 0 ? 0 : nStep;
        const bool bSwap = (nKey >> (2 + 2 * half + k) & 1) != 0;  // (later, earlier)
        for (int ch = 0; ch < 2; ++ch) {
          std::int8_t* pPair = bytes + 16 * half + 8 * k + 4 * ch;
          const int nLow = 4 * nRel + 2 * ch + (bSwap ? 4 : 0), nHigh = 4 * nRel + 2 * ch + (bSwap ? 0 : 4);
          pPair[0] = static_cast<std::int8_t>(nLow);
          pPair[1] = static_cast<std::int8_t>(nLow + 1);
          pPair[2] = static_cast<std::int8_t>(nHigh);
          pPair[3] = static_cast<std::int8_t>(nHigh + 1);
        }
      }
    }
    shuffles.masks[m] = _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
  }
  return shuffles;
}

// Four output frames, of phases i, i + 1 (low half) and i + 4, i + 5 (high half), i even, from
// the cycle at pCycle: each half takes a 4-frame window from the first index of its phases.
template <DWORD i>
__attribute__((target("avx2"), always_inline)) inline __m256i ConvertFour(const BYTE* pCycle,
                                                                         const FastRateTables& fast,
                                                                         const PairShuffles& shuffles) {
  constexpr DWORD nSlot = SlotOfPhasePair(i / 2);
  static_assert(SlotOfPhasePair(i / 2 + 2) == nSlot + 1);
  constexpr int nBits = GroupBits(i);
  constexpr int nMask = ShuffleIndex(i);
  static_assert(nMask >= 0);
  // The low window loaded alone; the high one as the upper half of the 32 bytes that end with
  // it (from frame SourceFrame(i) + 1 or later), taken by a blend that loads them itself.
  static_assert(SourceFrame(i + 4) >= SourceFrame(i) + 4);
  const __m256i vLow = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pCycle + 4 * SourceFrame(i))));
  const __m256i vHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pCycle + 4 * (SourceFrame(i + 4) - 4)));
  __m256i v = _mm256_blend_epi32(vLow, vHigh, 0xF0);
  v = _mm256_shuffle_epi8(v, shuffles.masks[nMask]);
  const __m256i hi = _mm256_madd_epi16(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(fast.wHighSlots + 8 * nSlot)));
  if constexpr (nBits <= 16) {
    // V = a*C + b*N in 32 bits (from two parts at 16 places); the bias 2^nBits - 1 where V < 0.
    __m256i x = hi;
    if constexpr (BaseForm(i))
      x = _mm256_add_epi32(hi, _mm256_and_si256(v, _mm256_set1_epi32(-65536)));
    else if constexpr (nBits == 16)
      x = _mm256_add_epi32(_mm256_add_epi32(hi, hi),
                           _mm256_madd_epi16(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(fast.wLowSlots + 8 * nSlot))));
    const __m256i kBias = _mm256_set1_epi32((1 << nBits) - 1);
    const __m256i x2 = _mm256_castps_si256(_mm256_blendv_ps(
        _mm256_castsi256_ps(x), _mm256_castsi256_ps(_mm256_add_epi32(x, kBias)), _mm256_castsi256_ps(x)));
    return _mm256_srai_epi32(x2, nBits);
  } else {
    const __m256i kBias = _mm256_set1_epi32(kOne - 1);
    const __m256i lo = _mm256_madd_epi16(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(fast.wLowSlots + 8 * nSlot)));
    // The bias where the sign bit of floor(V / 512) is set, chosen lane by lane.
    const __m256i t = _mm256_add_epi32(hi, _mm256_srai_epi32(lo, 9));
    const __m256i lo2 = _mm256_castps_si256(_mm256_blendv_ps(
        _mm256_castsi256_ps(lo), _mm256_castsi256_ps(_mm256_add_epi32(lo, kBias)), _mm256_castsi256_ps(t)));
    return _mm256_srai_epi32(_mm256_add_epi32(hi, _mm256_srai_epi32(lo2, 9)), 14);
  }
}

// Eight output frames from phase i (a multiple of 8) of the cycle at pCycle, stored at pOut:
// packing frames 0-1 | 4-5 with 2-3 | 6-7 puts them in order.
template <DWORD i>
__attribute__((target("avx2"), always_inline)) inline void ConvertEight(const BYTE* pCycle, BYTE* pOut,
                                                                       const FastRateTables& fast,
                                                                       const PairShuffles& shuffles) {
  const __m256i r0 = ConvertFour<i>(pCycle, fast, shuffles);
  const __m256i r1 = ConvertFour<i + 2>(pCycle, fast, shuffles);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pOut + 4 * i), _mm256_packs_epi32(r0, r1));
}

// One whole cycle: 441 input frames at pCycle, 320 output frames to pOut. Its last window, of
// phase 318, ends at frame 441, the first frame of the next cycle, so the chunk must hold it.
template <std::size_t... k>
__attribute__((target("avx2"), always_inline)) inline void ConvertCycle(const BYTE* pCycle, BYTE* pOut,
                                                                       const FastRateTables& fast,
                                                                       const PairShuffles& shuffles,
                                                                       std::index_sequence<k...>) {
  (ConvertEight<8 * k>(pCycle, pOut, fast, shuffles), ...);
}
static_assert(4 * SourceFrame(318) + 16 == 4 * (kCycleFrames + 1));

// The same for the steps 0 to nSteps - 1 of a partial cycle, one after the other.
template <std::size_t... k>
__attribute__((target("avx2"), always_inline)) inline void ConvertSteps(const BYTE* pCycle, BYTE* pOut,
                                                                       const FastRateTables& fast,
                                                                       const PairShuffles& shuffles, DWORD nSteps,
                                                                       std::index_sequence<k...>) {
  (void)((k < nSteps ? (ConvertEight<8 * k>(pCycle, pOut, fast, shuffles), true) : false) && ...);
}

}  // namespace

__attribute__((target("avx2"))) DWORD ResampleFramesAvx2(const BYTE* pIn, BYTE* pOut, DWORD frames, DWORD outFrames,
                                                         const FastRateTables& fast, DWORD jFirst) {
  const DWORD nCycles = frames > kCycleFrames ? (frames - 1) / kCycleFrames : 0;
  const DWORD qFirst = jFirst / kPhases;
  if (qFirst > nCycles) return jFirst;
  const PairShuffles shuffles = MakePairShuffles();
  // A part that ends before the last whole cycle converts whole cycles only.
  if (outFrames / kPhases < nCycles) {
    for (DWORD q = qFirst; q < outFrames / kPhases; ++q)
      ConvertCycle(pIn + 4 * kCycleFrames * q, pOut + 4 * kPhases * q, fast, shuffles, std::make_index_sequence<40>{});
    return std::max(jFirst, outFrames / kPhases * kPhases);
  }
  for (DWORD q = qFirst; q < nCycles; ++q)
    ConvertCycle(pIn + 4 * kCycleFrames * q, pOut + 4 * kPhases * q, fast, shuffles, std::make_index_sequence<40>{});
  // The last, partial cycle: the steps of eight output frames that exist and whose last window
  // (phase i + 6) lies inside the chunk.
  const DWORD nOutLeft = outFrames - nCycles * kPhases;
  const DWORD dwLeft = 4 * (frames - kCycleFrames * nCycles);
  DWORD nSteps = 0;
  while (8 * nSteps + 8 <= nOutLeft && 4 * SourceFrame(8 * nSteps + 6) + 16 <= dwLeft) ++nSteps;
  ConvertSteps(pIn + 4 * kCycleFrames * nCycles, pOut + 4 * kPhases * nCycles, fast, shuffles, nSteps,
               std::make_index_sequence<40>{});
  return nCycles * kPhases + 8 * nSteps;
}

bool Avx2Supported() { return __builtin_cpu_supports("avx2"); }

#else

bool VectorKernelsBuilt() { return false; }
DWORD ResampleFramesSse2(const BYTE*, BYTE*, DWORD, DWORD, const FastRateTables&, DWORD jFirst) { return jFirst; }
DWORD ResampleFramesAvx2(const BYTE*, BYTE*, DWORD, DWORD, const FastRateTables&, DWORD jFirst) { return jFirst; }
bool Avx2Supported() { return false; }

#endif
