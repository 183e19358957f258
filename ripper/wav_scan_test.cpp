// Two reads' files compared block by block: where they differ, mapped back to the disc's
// sectors, and the blocks a scan keeps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "ripper/wav_scan.h"

namespace {

// A 16-bit stereo 32 kHz WAV file of `samples` stereo samples; sample i is (i % 1000) on both
// channels, but `loud` where the index is in `changed`.
std::string WriteWav(const std::string& name, std::uint32_t samples, std::vector<std::uint32_t> changed = {},
                     std::int16_t loud = -32768) {
  const std::string path = testing::TempDir() + name;
  std::ofstream out(path, std::ios::binary);
  const auto le = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(v >> (8 * i)));
  };
  out << "RIFF";
  le(36 + samples * 4, 4);
  out << "WAVEfmt ";
  le(16, 4), le(1, 2), le(2, 2), le(32000, 4), le(128000, 4), le(4, 2), le(16, 2);
  out << "data";
  le(samples * 4, 4);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const bool isChanged = std::find(changed.begin(), changed.end(), i) != changed.end();
    const auto v = static_cast<std::uint16_t>(isChanged ? loud : static_cast<std::int16_t>(i % 1000));
    le(v, 2), le(v, 2);
  }
  return path;
}

TEST(ScanWav, KeepsACrcOfEveryBlockOfTheData) {
  const auto quiet = ScanWav(WriteWav("quiet.wav", 3000));
  ASSERT_TRUE(quiet);
  EXPECT_EQ(quiet->dataBytes, 12000u);
  EXPECT_EQ(quiet->blockCrcs.size(), 12u);  // 11 whole blocks of 1024 bytes, one of 736
  EXPECT_FALSE(ScanWav(testing::TempDir() + "absent.wav"));
}

TEST(DifferingSectors, MapsDifferingBlocksBackToTheTracksSectors) {
  // 32 kHz sample s is the disc's sample s x 44100 / 32000, in sector start + that / 588.
  const std::uint32_t samples = 32000 * 2;  // two seconds: 150 sectors
  const auto a = ScanWav(WriteWav("a.wav", samples));
  const auto same = ScanWav(WriteWav("same.wav", samples));
  const auto changed = ScanWav(WriteWav("changed.wav", samples, {0, 21333, 21334, 40000}, 7));
  const auto shorter = ScanWav(WriteWav("short.wav", samples - 1000));
  ASSERT_TRUE(a && same && changed && shorter);
  EXPECT_TRUE(DifferingSectors(*a, *same, 100).empty());
  // Sample 0 lies in block 0 (samples 0-255: sectors 0-0); 21333-21334 in block 83 (samples
  // 21248-21503: disc samples 29283-29634, sectors 49-50); 40000 in block 156 (39936-40191:
  // sectors 93-94).
  EXPECT_EQ(DifferingSectors(*a, *changed, 100),
            (std::vector<SectorRange>{{100, 100}, {149, 150}, {193, 194}}));
  EXPECT_EQ(JoinRanges({{1006, 1010}, {1002, 1002}, {1004, 1009}, {1011, 1011}, {1020, 1021}}),
            (std::vector<SectorRange>{{1002, 1002}, {1004, 1011}, {1020, 1021}}));
  const std::vector<SectorRange> tail = DifferingSectors(*a, *shorter, 0);
  ASSERT_EQ(tail.size(), 1u);
  EXPECT_EQ(tail[0].last, 149);
}

}  // namespace
