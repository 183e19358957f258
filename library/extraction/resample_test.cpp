// Rate conversion: the tables to the bit, the edge cases, and every converter against a literal
// in-place reference on random and full-scale input of every length.
#include "library/extraction/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "library/extraction/resample_kernels.h"
#include "platform/win16/global_memory.h"

namespace {

using Bytes = std::vector<BYTE>;

std::int16_t Sample(const Bytes& b, DWORD frame, int channel) {
  std::int16_t n;
  std::memcpy(&n, b.data() + 4 * frame + 2 * channel, 2);
  return n;
}

void SetFrame(Bytes& b, DWORD frame, std::int16_t left, std::int16_t right) {
  std::memcpy(b.data() + 4 * frame, &left, 2);
  std::memcpy(b.data() + 4 * frame + 2, &right, 2);
}

// The conversion exactly as described, in place, one sample after the other.
DWORD ReferenceResample(BYTE* samples, DWORD byteCount) {
  const DWORD frames = byteCount / 4;
  const DWORD outFrames = frames * 320 / 441;
  DWORD i = 0, b = 0;
  for (DWORD j = 0; j < outFrames; ++j) {
    if (i == 320) {
      i = 0;
      b += 441;
    }
    const DWORD n = b + nSrcFrame[i];
    for (int ch = 0; ch < 2; ++ch) {
      std::int16_t s0, s1;
      std::memcpy(&s0, samples + 4 * n + 2 * ch, 2);
      std::memcpy(&s1, samples + 4 * (n + 1) + 2 * ch, 2);
      const double d = static_cast<double>(s0) * fWeightCur[i] + static_cast<double>(s1) * fWeightNext[i];
      const auto out = static_cast<std::int16_t>(d);
      std::memcpy(samples + 4 * j + 2 * ch, &out, 2);
    }
    ++i;
  }
  return outFrames * 4;
}

class RateTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(BuildRateTables(), TRUE); }
  void TearDown() override { FreeRateTables(); }
};

TEST_F(RateTablesTest, TellingRowsToTheLastBit) {
  struct Row {
    int i;
    int nSrc;
    std::uint32_t next, cur;       // IEEE bit patterns
    const char *sNext, *sCur;      // to nine places
  };
  const Row rows[] = {
      {0, 0, 0x00000000, 0x3f800000, "0.000000000", "1.000000000"},
      {1, 1, 0x3ec1999c, 0x3f1f3332, "0.378125072", "0.621874928"},
      {2, 2, 0x3f41999c, 0x3e799990, "0.756250143", "0.243749857"},
      {3, 4, 0x3e0999a0, 0x3f5d9998, "0.134375095", "0.865624905"},
      {5, 6, 0x3f640000, 0x3de00000, "0.890625000", "0.109375000"},
      {160, 220, 0x3f000000, 0x3f000000, "0.500000000", "0.500000000"},
      {319, 439, 0x3f1f3400, 0x3ec19800, "0.621887207", "0.378112793"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.i);
    EXPECT_EQ(nSrcFrame[row.i], row.nSrc);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fWeightNext[row.i]), row.next);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fWeightCur[row.i]), row.cur);
    char text[32];
    std::snprintf(text, sizeof text, "%.9f", fWeightNext[row.i]);
    EXPECT_STREQ(text, row.sNext);
    std::snprintf(text, sizeof text, "%.9f", fWeightCur[row.i]);
    EXPECT_STREQ(text, row.sCur);
  }
}

TEST_F(RateTablesTest, EveryPhaseKeepsTheInvariants) {
  for (int i = 0; i < 320; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nSrcFrame[i], 441 * i / 320);
    EXPECT_LE(nSrcFrame[i] + 1, 440);
    EXPECT_EQ(static_cast<double>(fWeightNext[i]) + fWeightCur[i], 1.0);
    EXPECT_EQ(fWeightNext[i] + fWeightCur[i], 1.0f);
    EXPECT_GE(fWeightNext[i], 0.0f);
    EXPECT_LE(fWeightNext[i], 1.0f);
    EXPECT_GE(fWeightCur[i], 0.0f);
    // The fractional part of the position, as the single-precision constant gives it.
    EXPECT_EQ(fWeightNext[i], static_cast<float>(i * 441 * static_cast<double>(0.003125f)) - nSrcFrame[i]);
  }
}

TEST(RateTables, ThreeMoveableBlocksLockedWhileBuiltAndAllReleased) {
  const std::size_t nBefore = win16::GlobalBlockCount();
  ASSERT_EQ(BuildRateTables(), TRUE);
  EXPECT_EQ(win16::GlobalBlockCount(), nBefore + 3);
  ASSERT_EQ(BuildRateTables(), TRUE) << "building again replaces the set";
  EXPECT_EQ(win16::GlobalBlockCount(), nBefore + 3);
  FreeRateTables();
  EXPECT_EQ(win16::GlobalBlockCount(), nBefore);
  EXPECT_EQ(nSrcFrame, nullptr);
  FreeRateTables();
  EXPECT_EQ(win16::GlobalBlockCount(), nBefore);
}

// A block that cannot be allocated or locked: nothing stays allocated, nothing is converted.
TEST(RateTables, AFailedAllocationOrLockLeavesNoTablesAndConvertsNothing) {
  const std::size_t nBefore = win16::GlobalBlockCount();
  const std::vector<std::function<void(int)>> seams = {win16::FailGlobalAllocAfter,
                                                       win16::FailGlobalLockAfter};
  for (const auto& fail : seams) {
    for (int nGood = 0; nGood < 3; ++nGood) {
      SCOPED_TRACE(nGood);
      fail(nGood);
      EXPECT_EQ(BuildRateTables(), FALSE);
      fail(-1);
      EXPECT_EQ(win16::GlobalBlockCount(), nBefore);
      EXPECT_EQ(nSrcFrame, nullptr);
      EXPECT_EQ(fWeightNext, nullptr);
      EXPECT_EQ(fWeightCur, nullptr);
      Bytes chunk(2352, 0x11);
      EXPECT_EQ(ResampleChunk(chunk.data(), 2352), 0u);
      EXPECT_EQ(chunk, Bytes(2352, 0x11));
      FreeRateTables();
      EXPECT_EQ(win16::GlobalBlockCount(), nBefore);
    }
  }
}

TEST(RateTables, NoConversionBeforeTheTablesAreBuilt) {
  Bytes chunk(3528, 0x22);
  EXPECT_EQ(ResampleChunk(chunk.data(), 3528), 0u);
  EXPECT_EQ(chunk, Bytes(3528, 0x22));
}

TEST_F(RateTablesTest, ShortChunksAreLeftUntouched) {
  for (DWORD n = 0; n <= 7; ++n) {
    Bytes chunk(8, 0x5A);
    EXPECT_EQ(ResampleChunk(chunk.data(), n), 0u) << n;
    EXPECT_EQ(chunk, Bytes(8, 0x5A)) << n;
  }
  Bytes two(8);
  SetFrame(two, 0, -1234, 4321);
  SetFrame(two, 1, 999, -999);
  EXPECT_EQ(ResampleChunk(two.data(), 8), 4u);
  EXPECT_EQ(Sample(two, 0, 0), -1234);
  EXPECT_EQ(Sample(two, 0, 1), 4321);
}

TEST_F(RateTablesTest, ChunkSizesAndTellingOutputFrames) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> any(-32768, 32767);
  for (DWORD byteCount : {1764u, 1766u}) {
    Bytes chunk(byteCount);
    for (BYTE& b : chunk) b = static_cast<BYTE>(rng());
    const Bytes in = chunk;
    EXPECT_EQ(ResampleChunk(chunk.data(), byteCount), 1280u);
    for (int ch = 0; ch < 2; ++ch) {  // the mean of frames 220 and 221, truncated toward zero
      const int sum = Sample(in, 220, ch) + Sample(in, 221, ch);
      EXPECT_EQ(Sample(chunk, 160, ch), sum / 2) << byteCount;
    }
  }
  Bytes sector(2352);
  EXPECT_EQ(ResampleChunk(sector.data(), 2352), 1704u);

  Bytes two(3528);
  for (DWORD f = 0; f < 882; ++f) SetFrame(two, f, static_cast<std::int16_t>(any(rng)), static_cast<std::int16_t>(any(rng)));
  const Bytes in = two;
  EXPECT_EQ(ResampleChunk(two.data(), 3528), 2560u);
  EXPECT_EQ(Sample(two, 320, 0), Sample(in, 441, 0));
  EXPECT_EQ(Sample(two, 320, 1), Sample(in, 441, 1));
}

TEST_F(RateTablesTest, TruncatesTowardZeroAndNeverLeavesTheRange) {
  struct Case {
    std::int16_t a, b, expect;
  };
  // At phase 160 both weights are 0.5: output frame 160 from input frames 220 and 221.
  const Case cases[] = {{3, 4, 3}, {-3, -4, -3}, {4, 3, 3}, {-4, -3, -3}, {-32768, 32767, 0},
                        {32767, -32768, 0}, {32767, 32767, 32767}, {-32768, -32768, -32768},
                        {-1, 0, 0}, {0, 1, 0}};
  for (const Case& c : cases) {
    Bytes chunk(1764);
    SetFrame(chunk, 220, c.a, c.b);
    SetFrame(chunk, 221, c.b, c.a);
    ResampleChunk(chunk.data(), 1764);
    EXPECT_EQ(Sample(chunk, 160, 0), c.expect) << c.a << " " << c.b;
    EXPECT_EQ(Sample(chunk, 160, 1), c.expect) << c.b << " " << c.a;
  }
  // Full-scale neighbours at every phase: each output lies between its two inputs.
  Bytes chunk(441 * 4 * 3);
  for (DWORD f = 0; f < 441 * 3; ++f)
    SetFrame(chunk, f, f % 2 ? 32767 : -32768, f % 2 ? -32768 : 32767);
  const Bytes in = chunk;
  const DWORD nOut = ResampleChunk(chunk.data(), static_cast<DWORD>(chunk.size())) / 4;
  for (DWORD j = 0; j < nOut; ++j) {
    const DWORD n = j / 320 * 441 + nSrcFrame[j % 320];
    for (int ch = 0; ch < 2; ++ch) {
      const int lo = std::min(Sample(in, n, ch), Sample(in, n + 1, ch));
      const int hi = std::max(Sample(in, n, ch), Sample(in, n + 1, ch));
      EXPECT_GE(Sample(chunk, j, ch), lo);
      EXPECT_LE(Sample(chunk, j, ch), hi);
    }
  }
}

// Every converter, finished by the straightforward one where it stops.
struct Converter {
  std::string name;
  std::function<DWORD(BYTE*, DWORD)> run;
};

// A part of a conversion: output frames jFirst to jEnd - 1 of the chunk at pIn, written to pOut.
using Part = std::function<void(const BYTE* pIn, DWORD byteCount, DWORD jFirst, DWORD jEnd, BYTE* pOut)>;

// The parts of a chunk of out output frames: one to three cycles each, the last one shorter.
template <typename F>
void ForEachPart(DWORD out, F f) {
  for (DWORD j = 0, k = 1; j < out; j += 320 * k, k = k % 3 + 1) f(j, std::min(out, j + 320 * k));
}

// In place, the whole chunk in one call.
std::function<DWORD(BYTE*, DWORD)> InPlaceWhole(Part part) {
  return [part](BYTE* p, DWORD n) {
    const DWORD out = n / 4 * 320 / 441;
    part(p, n, 0, out, p);
    return out * 4;
  };
}

// In place, in parts, each leaving the output before it as it was.
std::function<DWORD(BYTE*, DWORD)> InPlaceInParts(Part part) {
  return [part](BYTE* p, DWORD n) {
    const DWORD out = n / 4 * 320 / 441;
    ForEachPart(out, [&](DWORD j, DWORD jEnd) {
      const Bytes before(p, p + 4 * j);
      part(p, n, j, jEnd, p);
      EXPECT_TRUE(std::equal(before.begin(), before.end(), p)) << "a part changed the output before it";
    });
    return out * 4;
  };
}

// Out of place into a buffer of exactly the output's size, whole or in parts; the input must
// stay as it was, and the output is then copied over its start so that the comparison with the
// in-place reference covers every byte.
std::function<DWORD(BYTE*, DWORD)> OutOfPlace(Part part, bool bInParts) {
  return [part, bInParts](BYTE* p, DWORD n) {
    const DWORD out = n / 4 * 320 / 441;
    const Bytes source(p, p + n);
    Bytes dest(4 * out);
    if (bInParts)
      ForEachPart(out, [&](DWORD j, DWORD jEnd) { part(p, n, j, jEnd, dest.data()); });
    else if (out > 0)
      part(p, n, 0, out, dest.data());
    EXPECT_TRUE(std::equal(source.begin(), source.end(), p)) << "the input changed";
    if (out > 0) std::memcpy(p, dest.data(), dest.size());
    return out * 4;
  };
}

std::vector<Converter> Converters() {
  static FastRateTables fast;
  const RateTables tables{nSrcFrame, fWeightNext, fWeightCur};
  std::vector<Converter> all;
  all.push_back({"ResampleChunk", ResampleChunk});
  all.push_back({"ResampleChunkPart", InPlaceInParts([](const BYTE*, DWORD n, DWORD j, DWORD jEnd, BYTE* p) {
                   ResampleChunkPart(p, n, j, jEnd);
                 })});
  all.push_back({"ResampleChunkPartTo in place", InPlaceInParts(ResampleChunkPartTo)});
  all.push_back({"ResampleChunkPartTo out of place", OutOfPlace(ResampleChunkPartTo, false)});
  all.push_back({"ResampleChunkPartTo out of place in parts", OutOfPlace(ResampleChunkPartTo, true)});
  const Part plain = [tables](const BYTE* pIn, DWORD, DWORD jFirst, DWORD jEnd, BYTE* pOut) {
    ResampleFramesPlain(pIn, pOut, jFirst, jEnd, tables);
  };
  all.push_back({"plain", InPlaceWhole(plain)});
  all.push_back({"plain out of place", OutOfPlace(plain, false)});
  if (!VectorKernelsBuilt()) return all;
  EXPECT_TRUE(PrepareFastRateTables(tables, fast));
  using Kernel = DWORD (*)(const BYTE*, BYTE*, DWORD, DWORD, const FastRateTables&, DWORD);
  auto vector = [tables](Kernel kernel) -> Part {
    return [tables, kernel](const BYTE* pIn, DWORD n, DWORD jFirst, DWORD jEnd, BYTE* pOut) {
      const DWORD done = kernel(pIn, pOut, n / 4, jEnd, fast, jFirst);
      EXPECT_GE(done, jFirst);
      EXPECT_LE(done, jEnd);
      ResampleFramesPlain(pIn, pOut, done, jEnd, tables);
    };
  };
  const std::pair<const char*, Kernel> kernels[] = {{"sse2", ResampleFramesSse2}, {"avx2", ResampleFramesAvx2}};
  for (const auto& [name, kernel] : kernels) {
    if (kernel == ResampleFramesAvx2 && !Avx2Supported()) continue;
    const Part part = vector(kernel);
    all.push_back({name, InPlaceWhole(part)});
    all.push_back({std::string(name) + " in parts", InPlaceInParts(part)});
    all.push_back({std::string(name) + " out of place", OutOfPlace(part, false)});
    all.push_back({std::string(name) + " out of place in parts", OutOfPlace(part, true)});
  }
  return all;
}

// Converts a copy of input with each converter, in a buffer of exactly its size (so that a read
// past its end shows under the address sanitizer), and compares every byte with the reference.
void ExpectAllConvertersExact(const Bytes& input, const std::vector<Converter>& converters) {
  Bytes expect = input;
  const DWORD nExpect = ReferenceResample(expect.data(), static_cast<DWORD>(expect.size()));
  for (const Converter& converter : converters) {
    Bytes chunk = input;
    ASSERT_EQ(converter.run(chunk.data(), static_cast<DWORD>(chunk.size())), nExpect)
        << converter.name << " length " << input.size();
    ASSERT_EQ(chunk, expect) << converter.name << " length " << input.size();
  }
}

TEST_F(RateTablesTest, EveryConverterIsExactOnEveryLengthUpToAFewThousandBytes) {
  const std::vector<Converter> converters = Converters();
  std::mt19937 rng(20240601);
  for (DWORD nBytes = 0; nBytes <= 6000; ++nBytes) {
    Bytes random(nBytes), fullScale(nBytes);
    for (BYTE& b : random) b = static_cast<BYTE>(rng());
    for (DWORD k = 0; k + 1 < nBytes; k += 2) {  // -32768 and 32767 at random
      const std::int16_t s = (rng() & 1) ? 32767 : -32768;
      std::memcpy(fullScale.data() + k, &s, 2);
    }
    ExpectAllConvertersExact(random, converters);
    ExpectAllConvertersExact(fullScale, converters);
  }
}

// Neighbours equal or one apart, around zero and at both ends of the range, at every phase of
// three cycles: the outputs that are whole numbers or lie just beside one, where a truncation
// that is not exact toward zero shows.
TEST_F(RateTablesTest, EveryConverterIsExactWhereOutputsAreWholeOrNearlyWhole) {
  const std::vector<Converter> converters = Converters();
  const std::int16_t bases[] = {-32768, -32767, -20001, -2, -1, 0, 1, 2, 20001, 32766, 32767};
  for (const std::int16_t base : bases) {
    for (int nStep : {0, 1, -1}) {
      SCOPED_TRACE(std::to_string(base) + " step " + std::to_string(nStep));
      Bytes chunk(441 * 3 * 4 + 4);
      for (DWORD f = 0; f < chunk.size() / 4; ++f) {  // base, base + step, base, ... clamped
        const int n = std::clamp(base + static_cast<int>(f % 2) * nStep, -32768, 32767);
        SetFrame(chunk, f, static_cast<std::int16_t>(n), static_cast<std::int16_t>(-1 - n));
      }
      ExpectAllConvertersExact(chunk, converters);
    }
  }
}

// Every ordered pair of neighbours from the ends of the range, around zero and around half
// scale, at every phase: frames alternate (a, b) and (b, a), so that each phase interpolates
// from a to b in one channel and from b to a in the other.
TEST_F(RateTablesTest, EveryConverterIsExactForEveryPairOfTellingSamplesAtEveryPhase) {
  const std::vector<Converter> converters = Converters();
  const std::int16_t values[] = {-32768, -32767, -32766, -16385, -16384, -16383, -3, -2, -1,
                                 0,      1,      2,      3,      16383,  16384,  16385, 32765, 32766, 32767};
  for (const std::int16_t a : values) {
    for (const std::int16_t b : values) {
      SCOPED_TRACE(std::to_string(a) + " " + std::to_string(b));
      Bytes chunk(4 * (441 * 2 + 2));
      for (DWORD f = 0; f < chunk.size() / 4; ++f) SetFrame(chunk, f, f % 2 ? b : a, f % 2 ? a : b);
      ExpectAllConvertersExact(chunk, converters);
    }
  }
}

TEST_F(RateTablesTest, EveryConverterIsExactOnWholeChunks) {
  const std::vector<Converter> converters = Converters();
  std::mt19937 rng(99);
  std::normal_distribution<double> music(0.0, 9000.0);
  // A chunk of 221 new sectors less alignment offsets, as the extraction run converts it.
  for (DWORD nOffset : {0u, 4u, 128u, 1000u, 2348u, 7052u}) {
    SCOPED_TRACE(nOffset);
    Bytes chunk(221 * 2352 - nOffset);
    for (DWORD k = 0; k + 1 < chunk.size(); k += 2) {
      const double d = std::clamp(music(rng), -32768.0, 32767.0);
      const auto s = static_cast<std::int16_t>(d);
      std::memcpy(chunk.data() + k, &s, 2);
    }
    ExpectAllConvertersExact(chunk, converters);
    for (BYTE& b : chunk) b = static_cast<BYTE>(rng());
    ExpectAllConvertersExact(chunk, converters);
  }
}

}  // namespace
