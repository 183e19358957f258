// The checksums of the audio as read: which ranges are one audio track of the disc and which
// AccurateRip rules they take, and that they take the range's length and no more.
#include "library/extraction/read_checksums.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "platform/disc/testing/fake_disc.h"
#include "platform/machine.h"

namespace {

using disc::testing::FakeDisc;

// Boots the machine with tracks at `starts` (data tracks where `data` says) and lead-out 10000.
void Boot(std::vector<std::int32_t> starts, std::vector<bool> data = {}) {
  // Tracks that `data` does not reach keep the control value the fake disc gave them, so an empty
  // list leaves the whole disc as WithTracks made it.
  auto disc = FakeDisc::WithTracks(starts, 10000);
  for (std::size_t k = 0; k < data.size(); ++k)
    if (data[k]) disc->toc.tracks[k].control = 4;
  platform::BootMachine(platform::Settings{}, std::move(disc));
}

TEST(StartReadChecksums, OneAudioTrackTakesAccurateRipWithItsPlaceOnTheDisc) {
  // Window limits are 1-based stereo frames, 588 to a sector. The disc's first audio track starts
  // at 2940 and its last ends 2940 early (5 x 588 each). The two mixed discs show that place is
  // counted among audio tracks: track 2 after a data track still starts at 2940.
  struct Case {
    const char* what;
    std::vector<std::int32_t> starts;
    std::vector<bool> data;
    LONG lStart;
    std::int64_t llEnd;
    BOOL bTrack;
    DWORD dwFrom, dwTo;  // the AccurateRip window, when a track
  } cases[] = {
      {"the first of three", {0, 3000, 7000}, {}, 0, 3000, TRUE, 2940, 3000 * 588},
      {"a middle one", {0, 3000, 7000}, {}, 3000, 7000, TRUE, 1, 4000 * 588},
      {"the last", {0, 3000, 7000}, {}, 7000, 10000, TRUE, 1, 3000 * 588 - 2940},
      {"the only one", {150}, {}, 150, 10000, TRUE, 2940, 9850 * 588 - 2940},
      {"a sector short", {0, 3000, 7000}, {}, 3000, 6999, FALSE, 0, 0},
      {"a sector late", {0, 3000, 7000}, {}, 3001, 7000, FALSE, 0, 0},
      {"two tracks", {0, 3000, 7000}, {}, 0, 7000, FALSE, 0, 0},
      {"a data track", {0, 3000, 7000}, {false, false, true}, 7000, 10000, FALSE, 0, 0},
      {"the last audio track before data", {0, 3000, 7000}, {false, false, true}, 3000, 7000, TRUE, 1, 4000 * 588 - 2940},
      {"the first audio track after data", {0, 3000, 7000}, {true, false, false}, 3000, 7000, TRUE, 2940, 4000 * 588},
  };
  for (const Case& c : cases) {
    Boot(c.starts, c.data);
    const ReadChecksums read = StartReadChecksums('D', c.lStart, c.llEnd);
    EXPECT_EQ(read.bTrack, c.bTrack) << c.what;
    EXPECT_EQ(read.dwRangeBytes, static_cast<DWORD>((c.llEnd - c.lStart) * 2352)) << c.what;
    // The window is filled in only for a track, and a wrong bTrack has already been reported
    // above.
    if (read.bTrack && c.bTrack) {
      EXPECT_EQ(read.window.first, c.dwFrom) << c.what;
      EXPECT_EQ(read.window.last, c.dwTo) << c.what;
    }
  }
  platform::BootMachine(platform::Settings{}, nullptr);  // no drive: nothing is one track
  EXPECT_FALSE(StartReadChecksums('D', 0, 3000).bTrack);
}

TEST(FoldReadChecksums, TakesTheRangesLengthAndNoMore) {
  Boot({0, 3, 10});
  ReadChecksums read = StartReadChecksums('D', 3, 10);  // track 2: 7 sectors
  ASSERT_TRUE(read.bTrack);
  std::vector<BYTE> bytes(9 * 2352);
  // k * 7 alone repeats every 256 bytes; the k / 300 term shifts the pattern, so bytes taken from
  // a wrong offset show in the sums.
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<BYTE>(k * 7 + k / 300);
  FoldReadChecksums(&read, bytes.data(), 3 * 2352);
  EXPECT_FALSE(HasTrackChecksums(read));
  // 7056 of 16464 bytes are taken, so this call takes only 9408 of its 14112, which is four
  // sectors.
  FoldReadChecksums(&read, bytes.data() + 3 * 2352, 6 * 2352);  // two sectors more than the range
  EXPECT_TRUE(HasTrackChecksums(read));
  EXPECT_EQ(read.dwBytes, 7u * 2352);
  EXPECT_EQ(read.dwCrc, crc32(0, bytes.data(), 7 * 2352));
  FoldReadChecksums(&read, bytes.data(), 2352);  // nothing past the range counts
  EXPECT_EQ(read.dwCrc, crc32(0, bytes.data(), 7 * 2352));
  platform::AccurateRipSums sums;
  // One pass from frame 1 must equal the two folds, whose second chunk started at frame 7056 / 4 +
  // 1 = 1765. This fails if the position is not carried between chunks.
  platform::UpdateAccurateRip(sums, {bytes.data(), 7 * 2352}, 1, read.window);
  EXPECT_EQ(read.sums.V1(), sums.V1());
  EXPECT_EQ(read.sums.V2(), sums.V2());
}

TEST(FoldReadChecksums, KeepsTheLargestSampleMagnitudeOfTheRangeOnly) {
  Boot({0, 3, 10});
  // Indexes count 16-bit samples, two to a stereo frame, so the range holds 0 to 8231 and 8232 is
  // the first one past it. The peak of -32768 is 32768, which needs more than 16 signed bits.
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, std::int16_t>> samples;  // (sample index, value); the rest 0
    DWORD dwPeak;
  } cases[] = {
      {"silence", {}, 0},
      {"a positive sample", {{5, 1000}, {9, -999}}, 1000},
      {"a negative sample", {{5, 1000}, {9, -1001}}, 1001},
      {"full scale, negative", {{100, -32768}}, 32768},
      {"full scale, positive", {{4000, 32767}}, 32767},
      {"the last sample of the range", {{7 * 2352 / 2 - 1, -20000}}, 20000},
      {"a sample past the range", {{7 * 2352 / 2, -30000}, {0, 3}}, 3},
  };
  for (const Case& c : cases) {
    ReadChecksums read = StartReadChecksums('D', 3, 10);
    // One sector more than the range, to give the sample past its end a place.
    std::vector<BYTE> bytes(8 * 2352);
    for (const auto& [k, value] : c.samples) {
      bytes[2 * k] = static_cast<BYTE>(static_cast<std::uint16_t>(value) & 0xFF);
      bytes[2 * k + 1] = static_cast<BYTE>(static_cast<std::uint16_t>(value) >> 8);
    }
    // This chunk holds samples 0 to 2351, so the cases at 5 and 100 must keep their peak through
    // the second fold, while 4000 and 8231 are found there.
    FoldReadChecksums(&read, bytes.data(), 2 * 2352);  // in two chunks
    FoldReadChecksums(&read, bytes.data() + 2 * 2352, 6 * 2352);
    EXPECT_EQ(read.dwPeak, c.dwPeak) << c.what;
  }
}

}  // namespace
