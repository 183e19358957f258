// The overlap search, the carry window, the attempts of one chunk's alignment against the
// platform's drive model, and the statistics update.
#include "library/extraction/alignment.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <vector>

#include "library/device/requests.h"
#include "platform/disc/disc_factory.h"
#include "platform/disc/testing/fake_disc.h"
#include "platform/machine.h"
#include "platform/win16/kernel.h"
#include "tests/support/drive_model_log.h"
#include "tests/support/fake_disc_stream.h"
#include "tests/support/scratch_folder.h"

namespace {

using disc::testing::FakeDisc;
using sondrift_tests::FakeStreamByte;
using sondrift_tests::LoggedRead;
using sondrift_tests::ReadDriveModelLog;

constexpr std::int32_t kLeadOut = 30000;
constexpr std::int64_t kSector = RAW_SECTOR_BYTES;

// Bytes [from, from + bytes) of the fake disc's continuous byte stream (zeros outside the disc).
std::vector<BYTE> Stream(std::int64_t from, std::size_t bytes) {
  std::vector<BYTE> out(bytes);
  for (std::size_t k = 0; k < bytes; ++k) out[k] = FakeStreamByte(from + static_cast<std::int64_t>(k), kLeadOut);
  return out;
}

using Window = std::array<BYTE, CARRY_WINDOW_BYTES>;

// The carry window after data that ended just before stream byte `end`.
Window WindowEndingAt(std::int64_t end) {
  Window window;
  for (std::size_t k = 0; k < window.size(); ++k)
    window[k] = FakeStreamByte(end - 128 + static_cast<std::int64_t>(k), kLeadOut);
  return window;
}

// ---------------------------------------------------------------------------------------------
// FindOverlap and RefreshCarryWindow on plain buffers.

TEST(FindOverlap, WhereTheWindowLies) {
  constexpr WORD n = 4;
  const std::int64_t P = 1000;
  const Window window = WindowEndingAt(P * kSector);  // the previous data ended with sector P - 1
  struct Case {
    const char* what;
    std::int64_t bufferStart;  // stream byte at buffer byte 0
    std::int16_t offset;
    std::int16_t d = 0;  // the read's displacement
  } cases[] = {
      {"exact drive", (P - 1) * kSector, 0},
      {"8 bytes late", (P - 1) * kSector + 8, -8},
      {"8 bytes early", (P - 1) * kSector - 8, 8},
      {"most late", (P - 1) * kSector + 2220, -2220},
      {"most early", (P - 1) * kSector - 2476, 2476},
      {"4 bytes past the latest", (P - 1) * kSector + 2224, -1},
      {"4 bytes past the earliest", (P - 1) * kSector - 2480, -1},
      {"a frame apart, not a sample", (P - 1) * kSector + 2, -1},
      {"one whole sector late", P * kSector, -1},
      {"one whole sector early, d = -1", (P - 2) * kSector, 2352, -1},
      {"one whole sector early, asked undisplaced", (P - 2) * kSector, 2352, 0},
      {"exact drive, d = +1: the spiral finds it", (P - 1) * kSector, 0, 1},
      {"8 bytes late, d = -1", (P - 1) * kSector + 8, -8, -1},
  };
  for (const Case& c : cases) {
    const std::vector<BYTE> buffer = Stream(c.bufferStart, n * kSector);
    EXPECT_EQ(FindOverlap(buffer.data(), window.data(), c.d), c.offset) << c.what;
  }
}

// Builds a buffer of noise (never equal to the window) with copies of the window at the given
// buffer bytes.
std::vector<BYTE> BufferWithWindowsAt(const Window& window, std::initializer_list<int> starts) {
  std::vector<BYTE> buffer = Stream(7'000'000, 4 * kSector);
  for (int at : starts) std::memcpy(buffer.data() + at, window.data(), window.size());
  return buffer;
}

TEST(FindOverlap, SearchOrder) {
  const Window window = WindowEndingAt(12345 * kSector);
  struct Case {
    const char* what;
    std::initializer_list<int> starts;
    std::int16_t offset;
    std::int16_t d = 1;  // a displacement without an exact drive's place: the spiral alone
  } cases[] = {
      {"the reference point first: +128 before 0", {2224, 2352}, 128},
      {"both windows at one distance: the later wins", {2352 - 400, 2352 + 400}, 528},
      {"a nearer earlier window beats a farther later one", {2352 - 396, 2352 + 400}, -268},
      {"extreme later window", {2352 + 2348}, 2476},
      {"extreme earlier window", {4}, -2220},
      {"k = 2352 is never tried", {0, 4704}, -1},
      {"unaligned positions are never tried", {2354, 2222}, -1},
      {"d = 0: where an exact drive puts it, before the spiral", {2224, 2352}, 0, 0},
      {"d = 0: elsewhere, the spiral as before", {2352, 2352 + 400}, 128, 0},
      {"d = -1: where an exact drive puts it, before the spiral", {2352, 4576}, 2352, -1},
      {"d = -1: elsewhere, the spiral as before", {2224, 2352}, 128, -1},
      {"d = -1: offset 0 is no exact drive's place", {2224, 2352 + 400}, 0, -1},
      {"d = +2: no exact drive's place", {4576, 2352 + 400}, 528, 2},
  };
  for (const Case& c : cases) {
    const std::vector<BYTE> buffer = BufferWithWindowsAt(window, c.starts);
    EXPECT_EQ(FindOverlap(buffer.data(), window.data(), c.d), c.offset) << c.what;
  }
}

TEST(FindOverlap, EveryByteOfTheWindowCounts) {
  const Window window = WindowEndingAt(500 * kSector);
  for (int differing : {0, 7, 8, 63, 127}) {
    std::vector<BYTE> buffer = BufferWithWindowsAt(window, {2352 + 40});
    buffer[2352 + 40 + differing] ^= 0x01;
    EXPECT_EQ(FindOverlap(buffer.data(), window.data(), 0), -1) << differing;
  }
}

TEST(FindOverlap, DigitalSilenceJoinsWhereAnExactDriveContinues) {
  // Silence matches everywhere: the place an exact drive puts the window wins for d = 0 and
  // d = -1; any other displacement takes the spiral's first window, +128.
  const Window silence{};
  const std::vector<BYTE> buffer(4 * kSector, 0);
  EXPECT_EQ(FindOverlap(buffer.data(), silence.data(), 0), 0);
  EXPECT_EQ(FindOverlap(buffer.data(), silence.data(), -1), 2352);
  for (std::int16_t d : {1, 2, -2, -3, 3, 4}) EXPECT_EQ(FindOverlap(buffer.data(), silence.data(), d), 128) << d;
}

TEST(FindOverlap, TouchesOnlyBytes4To4827) {
  // A buffer cut to 4828 bytes: the sanitizer build catches any read past byte 4827.
  const Window window = WindowEndingAt(800 * kSector);
  std::vector<BYTE> buffer(4828, 0xA5);
  std::memcpy(buffer.data() + 4828 - 128, window.data(), 128);  // later window at k = 2348
  for (std::int16_t d : {0, -1, 1}) EXPECT_EQ(FindOverlap(buffer.data(), window.data(), d), 2476) << d;
  std::vector<BYTE> shifted(4828, 0xA5);
  std::memcpy(shifted.data() + 4, window.data(), 128);
  for (std::int16_t d : {0, -1, 1}) EXPECT_EQ(FindOverlap(shifted.data(), window.data(), d), -2220) << d;
}

TEST(FindOverlapWithin, ComparesOnlyTheBytesTheReadDelivered) {
  // A read of two sectors (the short last chunk of one new sector): bytes from 4704 on are what
  // an earlier read left, and a copy of the window there must not count.
  const Window window = WindowEndingAt(900 * kSector);
  struct Case { const char* name; std::size_t at; DWORD readBytes; std::int16_t offset; } cases[] = {
      {"a window ending at the read's last byte", 4704 - 128, 4704, 2352},
      {"a window one frame past the read", 4704 - 124, 4704, OFFSET_NOT_FOUND},
      {"a window wholly in stale bytes", 4704, 4704, OFFSET_NOT_FOUND},
      {"an earlier window", 2224, 4704, 0},
      {"the same stale window, a longer read", 4704 - 124, 7056, 2356},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> buffer(4 * kSector, 0x5A);
    std::memcpy(buffer.data() + c.at, window.data(), 128);
    for (std::int16_t d : {0, -1, 1})
      EXPECT_EQ(FindOverlapWithin(buffer.data(), window.data(), d, c.readBytes), c.offset) << c.name << ", d " << d;
  }
  // Silence in a read of two sectors joins where an exact drive continues, for d = 0 and -1.
  const Window silence{};
  const std::vector<BYTE> quiet(4 * kSector, 0);
  EXPECT_EQ(FindOverlapWithin(quiet.data(), silence.data(), 0, 4704), 0);
  EXPECT_EQ(FindOverlapWithin(quiet.data(), silence.data(), -1, 4704), 2352);
  EXPECT_EQ(FindOverlapWithin(quiet.data(), silence.data(), 2, 4704), 128);
}

TEST(RefreshCarryWindow, CopiesTheLast128BytesOfTheBuffer) {
  for (WORD n : {4, 28, 222}) {  // 28 sectors and more pass 64 KB
    const std::vector<BYTE> buffer = Stream(300 * kSector, n * kSector);
    Window window{};
    RefreshCarryWindow(buffer.data(), n, window.data());
    EXPECT_EQ(window, WindowEndingAt((300 + n) * kSector)) << n;
  }
}

TEST(UpdateStatistics, WidensTheExtremes) {
  ReadStats stats{0, 0, 0, 0};
  struct Step {
    std::int16_t offset, d;
    ReadStats after;
  } steps[] = {
      {0, 0, {0, 0, 0, 0}},        // the first chunk
      {-8, 0, {-8, 0, 0, 0}},
      {2352, -1, {-8, 2352, -1, 0}},
      {-2220, 4, {-2220, 2352, -1, 4}},
      {4, -3, {-2220, 2352, -3, 4}},
      {2476, 2, {-2220, 2476, -3, 4}},
  };
  for (const Step& s : steps) {
    UpdateStatistics(&stats, s.offset, s.d);
    EXPECT_EQ(stats.nOffMin, s.after.nOffMin);
    EXPECT_EQ(stats.nOffMax, s.after.nOffMax);
    EXPECT_EQ(stats.nRepMin, s.after.nRepMin);
    EXPECT_EQ(stats.nRepMax, s.after.nRepMax);
  }
}

// ---------------------------------------------------------------------------------------------
// AlignChunk through ReadRawSectors, the transport, the device driver and the drive model.

// A disc in front of another that sees every raw read as asked and may change its outcome.
class TamperingDisc final : public disc::Disc {
 public:
  using Hook = std::function<disc::DriveStatus(std::int32_t first, std::span<std::uint8_t> out)>;
  TamperingDisc(std::unique_ptr<disc::Disc> disc, Hook hook) : disc_(std::move(disc)), hook_(std::move(hook)) {}

  disc::DriveStatus ReadToc(disc::TableOfContents& toc) override { return disc_->ReadToc(toc); }
  std::string MediaCatalogNumber() override { return disc_->MediaCatalogNumber(); }
  std::uint32_t DeviceParameters() override { return disc_->DeviceParameters(); }
  disc::DriveStatus ReadSectors(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) override {
    asked.push_back(first);
    if (disc::DriveStatus status = disc_->ReadSectors(first, count, out); !status.ok()) return status;
    return hook_ ? hook_(first, out.first(count * RAW_SECTOR_BYTES)) : disc::DriveStatus::Ok();
  }
  disc::DriveStatus PlayAudio(std::int32_t first, std::uint32_t count) override {
    return disc_->PlayAudio(first, count);
  }

  std::vector<std::int32_t> asked;

 private:
  std::unique_ptr<disc::Disc> disc_;
  Hook hook_;
};

std::unique_ptr<disc::Disc> ModelDisc(const std::string& description) {
  auto disc = disc::WrapInDriveModel(FakeDisc::WithTracks({0}, kLeadOut), description);
  EXPECT_TRUE(disc.ok()) << disc.error();
  return disc.ok() ? std::move(disc).value() : nullptr;
}

class AlignChunkTest : public ::testing::Test {
 protected:
  // Boots the machine with `disc` and a read buffer of n sectors.
  TamperingDisc* Boot(std::unique_ptr<disc::Disc> disc, TamperingDisc::Hook hook = {}) {
    auto tampering = std::make_unique<TamperingDisc>(std::move(disc), std::move(hook));
    TamperingDisc* raw = tampering.get();
    platform::BootMachine(platform::Settings{}, std::move(tampering));
    dwBuffer = GlobalDosAlloc(static_cast<DWORD>(n) * RAW_SECTOR_BYTES);
    EXPECT_NE(dwBuffer, 0u);
    return raw;
  }
  void TearDown() override {
    if (dwBuffer) GlobalDosFree(LOWORD(dwBuffer));
  }
  const BYTE* Buffer() const { return static_cast<const BYTE*>(MAKELP(LOWORD(dwBuffer), 0)); }
  std::vector<BYTE> BufferBytes() const { return {Buffer(), Buffer() + n * kSector}; }

  WORD n = 6;
  DWORD dwBuffer = 0;
};

TEST_F(AlignChunkTest, DisplacedDrives) {
  struct Case {
    const char* model;
    WORD outcome;
    std::int16_t offset, d;
    std::vector<std::int32_t> asked;  // relative to P
  } cases[] = {
      {"offset=0", ALIGN_ALIGNED, 0, 0, {-1}},
      {"offset=-8", ALIGN_ALIGNED, -8, 0, {-1}},
      {"offset=8", ALIGN_ALIGNED, 8, 0, {-1}},
      {"offset=0,flaky=100", ALIGN_ALIGNED, 0, 0, {-1, -1}},  // the transport sends again
      {"offset=-2352", ALIGN_ALIGNED, 0, -1, {-1, -2}},      // a drive one sector late
      {"offset=2352", ALIGN_ALIGNED, 2352, 0, {-1}},         // one early: still within reach
      {"offset=-2228", ALIGN_ALIGNED, 124, -1, {-1, -2}},
      {"offset=2480", ALIGN_ALIGNED, 128, 1, {-1, -2, 0}},
      {"offset=-7056", ALIGN_ALIGNED, 0, -3, {-1, -2, 0, 1, -3, -4}},
      {"offset=9600", ALIGN_ALIGNED, 192, 4, {-1, -2, 0, 1, -3, -4, 2, 3}},
      // Lost after four rounds of the ladder.
      {"offset=-10000", ALIGN_LOST, -1, 4, {-1, -2, 0, 1, -3, -4, 2, 3, -1, -2, 0, 1, -3, -4, 2, 3,
                                            -1, -2, 0, 1, -3, -4, 2, 3, -1, -2, 0, 1, -3, -4, 2, 3}},
  };
  const DWORD P = 5000;
  for (const Case& c : cases) {
    TamperingDisc* disc = Boot(ModelDisc(c.model));
    Window window = WindowEndingAt(P * kSector);
    const AlignResult r = AlignChunk('D', P, n, dwBuffer, window.data());
    EXPECT_EQ(r.wOutcome, c.outcome) << c.model;
    EXPECT_EQ(r.nOffset, c.offset) << c.model;
    EXPECT_EQ(r.nDisplacement, c.d) << c.model;
    EXPECT_EQ(r.wStatus, 0x0100) << c.model;
    std::vector<std::int32_t> asked;
    for (std::int32_t first : disc->asked) asked.push_back(first - static_cast<std::int32_t>(P));
    EXPECT_EQ(asked, c.asked) << c.model;
    // The buffer holds the last read, and the carry window its last 128 bytes.
    const std::int64_t e = std::atoi(std::strchr(c.model, '=') + 1);
    const std::int64_t start = (static_cast<std::int64_t>(P) - 1 + r.nDisplacement) * kSector - e;
    EXPECT_EQ(BufferBytes(), Stream(start, n * kSector)) << c.model;
    EXPECT_EQ(window, WindowEndingAt(start + n * kSector)) << c.model;
    if (c.outcome == ALIGN_ALIGNED) {  // the new data continues the previous data
      EXPECT_EQ(start + kSector + r.nOffset, static_cast<std::int64_t>(P) * kSector) << c.model;
    }
    GlobalDosFree(LOWORD(dwBuffer));
    dwBuffer = 0;
  }
}

TEST_F(AlignChunkTest, AReadThatWouldReachTheLeadOutIsNotSentAndTheSearchGoesOn) {
  struct Case {
    const char* model;
    std::int32_t readEnd;  // the lead-out, relative to P
    WORD outcome;
    std::int16_t d;
    std::vector<std::int32_t> asked;  // relative to P
  } cases[] = {
      // The last chunk ends at the lead-out: d = +1, +2, +3 and +4 would reach it.
      {"offset=-7056", n - 1, ALIGN_ALIGNED, -3, {-1, -2, -3, -4}},
      {"offset=-4704", n - 1, ALIGN_ALIGNED, -2, {-1, -2, -3}},
      {"offset=2480", n - 1, ALIGN_LOST, 4, {-1, -2, -3, -4, -1, -2, -3, -4, -1, -2, -3, -4, -1, -2, -3, -4}},
      // One sector more room: d = +1 is sent, +2 would reach the lead-out.
      {"offset=2480", n, ALIGN_ALIGNED, 1, {-1, -2, 0}},
      {"offset=-7056", n, ALIGN_ALIGNED, -3, {-1, -2, 0, -3, -4}},
  };
  const DWORD P = 5000;
  for (const Case& c : cases) {
    TamperingDisc* disc = Boot(ModelDisc(c.model));
    Window window = WindowEndingAt(P * kSector);
    const AlignResult r = AlignChunk('D', P, n, dwBuffer, window.data(), static_cast<LONG>(P) + c.readEnd);
    EXPECT_EQ(r.wOutcome, c.outcome) << c.model << " " << c.readEnd;
    EXPECT_EQ(r.nDisplacement, c.d) << c.model << " " << c.readEnd;
    std::vector<std::int32_t> asked;
    for (std::int32_t first : disc->asked) asked.push_back(first - static_cast<std::int32_t>(P));
    EXPECT_EQ(asked, c.asked) << c.model << " " << c.readEnd;
    GlobalDosFree(LOWORD(dwBuffer));
    dwBuffer = 0;
  }
}

TEST_F(AlignChunkTest, ALadderThatFindsNoJoinIsClimbedAgainFromTheStart) {
  // The drive lands far off for a while (the reads it delivers cannot be joined), then where it
  // should (an exact drive: only d = 0 and d = -1 join): the ladder starts again at d = 0,
  // against the same carry window, and joins there; a drive that never comes back is lost after
  // the fourth round.
  struct Case {
    int farReads;  // how many reads land where nothing joins
    WORD outcome;
    std::size_t reads;
  } cases[] = {{8, ALIGN_ALIGNED, 9}, {13, ALIGN_ALIGNED, 17}, {25, ALIGN_ALIGNED, 26}, {31, ALIGN_LOST, 32}};
  const DWORD P = 5000;
  for (const Case& c : cases) {
    int nRead = 0;
    TamperingDisc* disc = Boot(ModelDisc("offset=0"), [&](std::int32_t, std::span<std::uint8_t> out) {
      if (nRead++ < c.farReads) std::memset(out.data(), 0x5A, out.size());
      return disc::DriveStatus::Ok();
    });
    Window window = WindowEndingAt(P * kSector);
    const AlignResult r = AlignChunk('D', P, n, dwBuffer, window.data());
    EXPECT_EQ(r.wOutcome, c.outcome) << c.farReads;
    EXPECT_EQ(disc->asked.size(), c.reads) << c.farReads;
    const std::int16_t order[] = {0, -1, 1, 2, -2, -3, 3, 4};
    for (std::size_t k = 0; k < disc->asked.size(); ++k)
      EXPECT_EQ(disc->asked[k], static_cast<std::int32_t>(P) - 1 + order[k % 8]) << c.farReads << " read " << k;
    if (c.outcome == ALIGN_ALIGNED) {
      EXPECT_EQ(r.nOffset, disc->asked.back() == static_cast<std::int32_t>(P) - 2 ? 2352 : 0) << c.farReads;
      EXPECT_EQ(window, WindowEndingAt((disc->asked.back() + n) * kSector)) << c.farReads;
    }
    GlobalDosFree(LOWORD(dwBuffer));
    dwBuffer = 0;
  }
}

TEST_F(AlignChunkTest, AFirstAttemptThatCannotMatchReadsFromTheSectorBefore) {
  const DWORD P = 2000;
  // The first read's copy of the overlap sector differs from what the previous read delivered.
  bool bFirst = true;
  Boot(FakeDisc::WithTracks({0}, kLeadOut), [&](std::int32_t, std::span<std::uint8_t> out) {
    if (bFirst) out[2351] ^= 0xFF;
    bFirst = false;
    return disc::DriveStatus{};
  });
  Window window = WindowEndingAt(P * kSector);
  const AlignResult r = AlignChunk('D', P, n, dwBuffer, window.data());
  EXPECT_EQ(r.wOutcome, ALIGN_ALIGNED);
  EXPECT_EQ(r.nOffset, 2352);  // the window at buffer bytes 4576 to 4703; n - 2 sectors of new data
  EXPECT_EQ(r.nDisplacement, -1);
  EXPECT_EQ(std::memcmp(Buffer() + 4576, WindowEndingAt(P * kSector).data(), 128), 0);
  EXPECT_EQ(window, WindowEndingAt((P - 2 + n) * kSector));
}

TEST_F(AlignChunkTest, ADeviceErrorEndsTheAlignmentAtOnce) {
  const DWORD P = 2000;
  // Reads from P - 1 and P - 2 come back as noise; the read from P (d = +1) fails.
  TamperingDisc* disc = Boot(FakeDisc::WithTracks({0}, kLeadOut), [&](std::int32_t first, std::span<std::uint8_t> out) {
    if (first == static_cast<std::int32_t>(P)) return disc::DriveStatus{disc::DriveError::kSeekError};
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(b * 7 + 1);
    return disc::DriveStatus{};
  });
  Window window = WindowEndingAt(P * kSector);
  const Window before = window;
  const AlignResult r = AlignChunk('D', P, n, dwBuffer, window.data());
  EXPECT_EQ(r.wOutcome, ALIGN_DEVICE_ERROR);
  EXPECT_EQ(r.wStatus, 0x8106);
  EXPECT_EQ(r.nDisplacement, 1);
  EXPECT_EQ(window, before);
  // Two reads, then the failing one sent four times by the transport; nothing after it.
  const std::int32_t p = static_cast<std::int32_t>(P);
  EXPECT_EQ(disc->asked, (std::vector<std::int32_t>{p - 1, p - 2, p, p, p, p}));
}

TEST_F(AlignChunkTest, ReadsNearTheStartOfTheDiscWrapAsSignedSectors) {
  // P = 0: the first attempt asks for sector -1, which the disc does not have.
  Boot(ModelDisc("offset=0"));
  Window window{};
  const AlignResult r = AlignChunk('D', 0, n, dwBuffer, window.data());
  EXPECT_EQ(r.wOutcome, ALIGN_DEVICE_ERROR);
  EXPECT_EQ(r.wStatus, 0x8108);
  EXPECT_EQ(r.nDisplacement, 0);
}

// ---------------------------------------------------------------------------------------------
// The property: whatever displacement within reach the drive chooses on each read, the chunks
// joined at the offsets AlignChunk returns are the disc's own byte stream from where the first
// read began, with no gap and no repeated frame. Beyond reach, every chunk is lost.

// Whether the carry window, which ends at stream byte dataEnd, can be found in a buffer that
// starts at stream byte bufferStart; and at which offset.
std::int64_t ExpectedOffset(std::int64_t dataEnd, std::int64_t bufferStart) { return dataEnd - bufferStart - kSector; }
bool WithinReach(std::int64_t offset) { return offset >= -2220 && offset <= 2476; }

TEST_F(AlignChunkTest, JoinedChunksAreTheDiscsOwnStream) {
  const sondrift_tests::ScratchFolder scratch("sondrift-alignment");
  const std::string log = (scratch / "reads.log").string();
  const std::int16_t order[] = {0, -1, 1, 2, -2, -3, 3, 4};
  int nDisplacedChunks = 0, nLostChunks = 0, nChunks = 0;
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    std::mt19937_64 random(seed);
    const std::int64_t offset = 4 * static_cast<std::int64_t>(random() % 1101) - 2200;  // -2200..+2200
    const std::int64_t jitter = 4 * static_cast<std::int64_t>(random() % 80);
    const int slip = static_cast<int>(random() % 40);
    std::ostringstream description;
    description << "offset=" << offset << ",jitter=" << jitter << ",slip=" << slip
                << ",flaky=10,seed=" << seed << ",log=" << log;
    SCOPED_TRACE(description.str());
    n = static_cast<WORD>(4 + random() % 20);
    Boot(ModelDisc(description.str()));
    BYTE* lpBuffer = static_cast<BYTE*>(MAKELP(LOWORD(dwBuffer), 0));

    // The first chunk, read straight into the buffer from byte 2352.
    const DWORD start = 1000 + static_cast<DWORD>(random() % 20000);
    ASSERT_EQ(ReadRawSectors('D', static_cast<LONG>(start), n - 1, MAKELONG(RAW_SECTOR_BYTES, HIWORD(dwBuffer))), 0x0100);
    std::vector<LoggedRead> reads = ReadDriveModelLog(log);
    while (!reads.empty() && reads.front().status != 0x0100) reads.erase(reads.begin());
    ASSERT_FALSE(reads.empty());
    const std::int64_t firstByte = static_cast<std::int64_t>(start) * kSector - reads.front().displacement;
    std::int64_t dataEnd = firstByte + (n - 1) * kSector;  // stream byte after the joined data
    Window window{};
    RefreshCarryWindow(lpBuffer, n, window.data());
    std::vector<BYTE> joined(lpBuffer + kSector, lpBuffer + n * kSector);

    DWORD P = start;
    for (int chunk = 1; chunk < 6; ++chunk) {
      P += n - 1;
      const std::size_t logged = ReadDriveModelLog(log).size();
      const AlignResult r = AlignChunk('D', P, n, dwBuffer, window.data());
      ASSERT_NE(r.wOutcome, ALIGN_DEVICE_ERROR);
      ++nChunks;
      // The chunk's reads from the log, flaky sends left out: the displacements in order, each
      // tried only while none before it could match.
      std::vector<LoggedRead> attempts;
      reads = ReadDriveModelLog(log);
      for (std::size_t k = logged; k < reads.size(); ++k)
        if (reads[k].status == 0x0100) attempts.push_back(reads[k]);
      ASSERT_GE(attempts.size(), 1u);
      ASSERT_LE(attempts.size(), 32u);  // four rounds of the ladder at most
      std::int64_t bufferStart = 0;
      for (std::size_t a = 0; a < attempts.size(); ++a) {
        ASSERT_EQ(attempts[a].first, static_cast<std::int32_t>(P) - 1 + order[a % 8]);
        bufferStart = (static_cast<std::int64_t>(P) - 1 + order[a % 8]) * kSector - attempts[a].displacement;
        if (a + 1 < attempts.size()) {
          EXPECT_FALSE(WithinReach(ExpectedOffset(dataEnd, bufferStart)));
        }
      }
      EXPECT_EQ(r.nDisplacement, order[(attempts.size() - 1) % 8]);
      if (r.wOutcome == ALIGN_LOST) {
        EXPECT_EQ(attempts.size(), 32u);
        EXPECT_FALSE(WithinReach(ExpectedOffset(dataEnd, bufferStart)));
        ++nLostChunks;
        break;
      }
      EXPECT_EQ(r.nOffset, ExpectedOffset(dataEnd, bufferStart));
      if (r.nDisplacement != 0) ++nDisplacedChunks;
      joined.insert(joined.end(), lpBuffer + kSector + r.nOffset, lpBuffer + n * kSector);
      dataEnd = bufferStart + n * kSector;
      P += static_cast<DWORD>(static_cast<LONG>(r.nDisplacement));
    }
    ASSERT_TRUE(joined == Stream(firstByte, joined.size()));
    GlobalDosFree(LOWORD(dwBuffer));
    dwBuffer = 0;
  }
  EXPECT_GT(nDisplacedChunks, nChunks / 10);  // the seeds exercise the re-reads
  std::printf("chunks %d, displaced %d, lost %d\n", nChunks, nDisplacedChunks, nLostChunks);
}

TEST_F(AlignChunkTest, BeyondReachEveryChunkIsLost) {
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    std::mt19937_64 random(seed);
    // Reachable constant displacements are -9276..+11884; keep clear of them, jitter included.
    const std::int64_t far = 9400 + 4 * static_cast<std::int64_t>(random() % 2000);
    const std::int64_t offset = seed % 2 ? -far : far + 2600;
    Boot(ModelDisc("offset=" + std::to_string(offset) + ",jitter=100,seed=" + std::to_string(seed)));
    const DWORD P = 3000 + static_cast<DWORD>(random() % 10000);
    Window window = WindowEndingAt(P * kSector);
    const AlignResult r = AlignChunk('D', P, n, dwBuffer, window.data());
    EXPECT_EQ(r.wOutcome, ALIGN_LOST) << offset;
    EXPECT_EQ(r.nOffset, -1);
    EXPECT_EQ(r.nDisplacement, 4);
    EXPECT_EQ(std::memcmp(window.data(), Buffer() + n * kSector - 128, 128), 0);
    GlobalDosFree(LOWORD(dwBuffer));
    dwBuffer = 0;
  }
}

}  // namespace
