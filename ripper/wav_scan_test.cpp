// A kept file's data read back, and two reads' data compared block by block: where they differ,
// mapped back to the disc's sectors.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/block_crcs.h"
#include "platform/console/run_record.h"
#include "platform/crc32.h"
#include "ripper/wav_scan.h"

namespace {

// The data of a 16-bit stereo 32 kHz WAV file of `samples` stereo samples; sample i is
// (i % 1000) on both channels, but `loud` where the index is in `changed`.
std::vector<std::uint8_t> Data(std::uint32_t samples, std::vector<std::uint32_t> changed = {},
                               std::int16_t loud = -32768) {
  std::vector<std::uint8_t> data;
  for (std::uint32_t i = 0; i < samples; ++i) {
    const bool isChanged = std::find(changed.begin(), changed.end(), i) != changed.end();
    const auto v = static_cast<std::uint16_t>(isChanged ? loud : static_cast<std::int16_t>(i % 1000));
    for (int channel = 0; channel < 2; ++channel) data.insert(data.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
  }
  return data;
}

// The file of that data.
std::string WriteWav(const std::string& name, const std::vector<std::uint8_t>& data) {
  const std::string path = testing::TempDir() + name;
  std::ofstream out(path, std::ios::binary);
  const auto le = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(v >> (8 * i)));
  };
  const auto size = static_cast<std::uint32_t>(data.size());
  out << "RIFF";
  le(36 + size, 4);
  out << "WAVEfmt ";
  le(16, 4), le(1, 2), le(2, 2), le(32000, 4), le(128000, 4), le(4, 2), le(16, 2);
  out << "data";
  le(size, 4);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return path;
}

// That data's blocks, as a run record gives them.
DataBlocks Blocks(const std::vector<std::uint8_t>& data) {
  platform::BlockCrcs crcs(console::kRecordBlockBytes);
  crcs.Add(data);
  return {crcs.Bytes(), crcs.Crcs()};
}

TEST(ScanWav, TakesTheSizeAndCrcOfTheData) {
  const std::vector<std::uint8_t> data = Data(30000);
  const auto scan = ScanWav(WriteWav("quiet.wav", data));
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->dataBytes, 120000u);
  EXPECT_EQ(scan->dataCrc, platform::UpdateCrc32(0, data));
  EXPECT_FALSE(ScanWav(testing::TempDir() + "absent.wav"));
}

TEST(DifferingSectors, MapsDifferingBlocksBackToTheTracksSectors) {
  // 32 kHz sample s is the disc's sample s x 44100 / 32000, in sector start + that / 588.
  const std::uint32_t samples = 32000 * 2;  // two seconds: 150 sectors
  const DataBlocks a = Blocks(Data(samples));
  const DataBlocks same = Blocks(Data(samples));
  const DataBlocks changed = Blocks(Data(samples, {0, 21333, 21334, 40000}, 7));
  const DataBlocks shorter = Blocks(Data(samples - 1000));
  EXPECT_TRUE(DifferingSectors(a, same, 100).empty());
  // Sample 0 lies in block 0 (samples 0-255: sectors 0-0); 21333-21334 in block 83 (samples
  // 21248-21503: disc samples 29283-29634, sectors 49-50); 40000 in block 156 (39936-40191:
  // sectors 93-94).
  EXPECT_EQ(DifferingSectors(a, changed, 100), (std::vector<SectorRange>{{100, 100}, {149, 150}, {193, 194}}));
  EXPECT_EQ(JoinRanges({{1006, 1010}, {1002, 1002}, {1004, 1009}, {1011, 1011}, {1020, 1021}}),
            (std::vector<SectorRange>{{1002, 1002}, {1004, 1011}, {1020, 1021}}));
  const std::vector<SectorRange> tail = DifferingSectors(a, shorter, 0);
  ASSERT_EQ(tail.size(), 1u);
  EXPECT_EQ(tail[0].last, 149);
}

}  // namespace
