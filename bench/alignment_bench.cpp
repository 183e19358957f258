// The overlap search and one chunk's alignment. FindOverlap is measured at its worst (no match
// anywhere, and windows that all differ only in their last byte) and in an exact drive's typical
// case (found where the drive put it, at the first comparison; in a read displaced by +1 the
// spiral search finds it at the 33rd distance); a byte-by-byte search in the spiral order is the
// reference.
// AlignChunk runs one exact-drive chunk of 222 sectors through the whole request path.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "library/extraction/alignment.h"
#include "platform/disc/disc.h"
#include "platform/machine.h"
#include "platform/win16/kernel.h"

namespace {

constexpr std::size_t kSector = RAW_SECTOR_BYTES;

std::vector<BYTE> Noise(std::size_t bytes, std::uint32_t seed) {
  std::vector<BYTE> out(bytes);
  std::uint32_t x = seed;
  for (BYTE& b : out) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<BYTE>(x >> 24);
  }
  return out;
}

// The search as the plain description states it: byte by byte, stopping at the first difference.
std::int16_t FindOverlapByteByByte(const BYTE* lpBuffer, const BYTE* lpWindow) {
  auto Equal = [&](const BYTE* at) {
    for (int i = 0; i < 128; ++i)
      if (at[i] != lpWindow[i]) return false;
    return true;
  };
  for (int k = 0; k < 2352; k += 4) {
    if (Equal(lpBuffer + 2352 + k)) return static_cast<std::int16_t>(k + 128);
    if (Equal(lpBuffer + 2352 - k)) return static_cast<std::int16_t>(128 - k);
  }
  return -1;
}

// FindOverlap in an undisplaced read, and in one displaced by +1 (the spiral search alone).
std::int16_t FindOverlapUndisplaced(const BYTE* lpBuffer, const BYTE* lpWindow) {
  return FindOverlap(lpBuffer, lpWindow, 0);
}
std::int16_t FindOverlapSpiral(const BYTE* lpBuffer, const BYTE* lpWindow) {
  return FindOverlap(lpBuffer, lpWindow, 1);
}

struct Case {
  std::vector<BYTE> buffer;
  std::vector<BYTE> window;
};

Case NoMatch() { return {Noise(4 * kSector, 1), Noise(128, 2)}; }
Case NearMiss() {
  Case c{std::vector<BYTE>(4 * kSector, 0), std::vector<BYTE>(128, 0)};
  c.window[127] = 1;
  return c;
}
Case ExactDrive() {
  Case c{Noise(4 * kSector, 3), {}};
  c.window.assign(c.buffer.begin() + 2224, c.buffer.begin() + 2352);
  return c;
}

template <Case (*Make)(), std::int16_t (*Search)(const BYTE*, const BYTE*)>
void BM_Search(benchmark::State& state) {
  const Case c = Make();
  for (auto _ : state) {
    benchmark::DoNotOptimize(Search(c.buffer.data(), c.window.data()));
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_Search<NoMatch, FindOverlapUndisplaced>)->Name("FindOverlap/no_match");
BENCHMARK(BM_Search<NearMiss, FindOverlapUndisplaced>)->Name("FindOverlap/near_miss_everywhere");
BENCHMARK(BM_Search<ExactDrive, FindOverlapUndisplaced>)->Name("FindOverlap/exact_drive");
BENCHMARK(BM_Search<ExactDrive, FindOverlapSpiral>)->Name("FindOverlap/exact_drive_spiral");
BENCHMARK(BM_Search<NoMatch, FindOverlapByteByByte>)->Name("ByteByByte/no_match");
BENCHMARK(BM_Search<NearMiss, FindOverlapByteByByte>)->Name("ByteByByte/near_miss_everywhere");
BENCHMARK(BM_Search<ExactDrive, FindOverlapByteByByte>)->Name("ByteByByte/exact_drive");

// A disc held in memory, so that the measurement is the request path and the search.
class MemoryDisc final : public disc::Disc {
 public:
  MemoryDisc() : bytes_(Noise(2000 * kSector, 4)) {}
  disc::DriveStatus ReadToc(disc::TableOfContents& toc) override {
    toc = {1, 1, {{1, 0, 0}}, 2000, {}};
    return disc::DriveStatus::Ok();
  }
  std::string MediaCatalogNumber() override { return {}; }
  std::uint32_t DeviceParameters() override { return 0x0214; }
  disc::DriveStatus ReadSectors(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) override {
    if (first < 0 || first + static_cast<std::int64_t>(count) > 2000) return disc::DriveError::kSectorNotFound;
    std::memcpy(out.data(), bytes_.data() + first * kSector, count * kSector);
    return disc::DriveStatus::Ok();
  }
  disc::DriveStatus PlayAudio(std::int32_t, std::uint32_t) override { return disc::DriveStatus::Ok(); }
  const BYTE* Sector(std::int32_t s) const { return bytes_.data() + s * kSector; }

 private:
  std::vector<BYTE> bytes_;
};

void BM_AlignChunkExactDrive(benchmark::State& state) {
  auto owned = std::make_unique<MemoryDisc>();
  const MemoryDisc* disc = owned.get();
  platform::BootMachine(platform::Settings{}, std::move(owned));
  constexpr WORD n = 222;
  const DWORD dwBuffer = GlobalDosAlloc(n * kSector);
  constexpr DWORD P = 1000;
  BYTE window[128];
  for (auto _ : state) {
    std::memcpy(window, disc->Sector(P - 1) + kSector - 128, 128);
    const AlignResult r = AlignChunk('D', P, n, dwBuffer, window);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n * kSector);
  GlobalDosFree(LOWORD(dwBuffer));
}
BENCHMARK(BM_AlignChunkExactDrive)->Name("AlignChunk/exact_drive_222_sectors");

}  // namespace

BENCHMARK_MAIN();
