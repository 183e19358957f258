// The drive model behind the device driver: the model's log holds every request the driver
// executed, with the status word the driver wrote into it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "common/cdrom_protocol.h"
#include "platform/cdrom/device_driver.h"
#include "platform/disc/drive_model.h"
#include "platform/disc/testing/fake_disc.h"
#include "tests/support/scratch_folder.h"

namespace cdrom {
namespace {

using disc::DriveModel;
using disc::DriveModelSettings;
using disc::testing::FakeDisc;

constexpr std::int32_t kLeadOut = 1000;

std::unique_ptr<DriveModel> Model(const std::string& description, FakeDisc** fake = nullptr) {
  auto disc = FakeDisc::WithTracks({0, 500}, kLeadOut);
  if (fake) *fake = disc.get();
  platform::Result<DriveModelSettings> settings = disc::ParseDriveModel(description);
  EXPECT_TRUE(settings.ok()) << description << ": " << settings.error();
  if (!settings.ok()) return nullptr;
  auto model = DriveModel::Create(std::move(disc), *settings);
  EXPECT_TRUE(model.ok()) << model.error();
  return model.ok() ? std::move(model).value() : nullptr;
}

// The log through the device driver: one line per request, with the status word the driver
// wrote into the request.
TEST(DriveModelRead, LogHoldsEveryRequestWithTheDriversStatusWord) {
  const sondrift_tests::ScratchFolder scratch("sondrift-drive-model-log");
  const std::string path = (scratch / "reads.log").string();
  FakeDisc* fake = nullptr;
  auto model = Model("offset=-8,jitter=8,error=700,flaky=50,seed=2,log=" + path, &fake);
  DeviceDriver driver(std::move(model));
  dos::RealMemory memory;
  constexpr std::uint32_t kRequestAt = 0x2000;
  struct Request {
    std::int32_t first;
    std::uint16_t count;
  } requests[] = {{5, 4}, {-1, 1}, {698, 3}, {kLeadOut - 1, 2}, {200, 1}, {201, 1}, {202, 1}, {203, 1}};
  std::vector<std::string> expected;
  for (const Request& r : requests) {
    std::uint8_t* q = memory.Range(kRequestAt, 27).data();
    std::memset(q, 0, 27);
    q[0] = 27;
    q[2] = cdrom_protocol::read_long::kCommand;
    q[0x10] = 0x00;
    q[0x11] = 0x10;  // transfer to 1000:0000
    q[0x12] = static_cast<std::uint8_t>(r.count);
    const auto first = static_cast<std::uint32_t>(r.first);
    for (int k = 0; k < 4; ++k) q[0x14 + k] = static_cast<std::uint8_t>(first >> (8 * k));
    q[0x18] = 1;
    driver.Execute(memory, kRequestAt);
    const unsigned status = q[3] | q[4] << 8;
    const auto& drive = static_cast<DriveModel&>(driver.disc());
    char line[64];
    std::snprintf(line, sizeof line, "%d %u %lld %04X", r.first, r.count,
                  static_cast<long long>(drive.lastDisplacement()), status);
    expected.push_back(line);
  }
  std::ifstream log(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  EXPECT_EQ(lines, expected);
  std::set<std::string> statuses;
  for (const std::string& line : lines) statuses.insert(line.substr(line.size() - 4));
  EXPECT_EQ(statuses, (std::set<std::string>{"0100", "8108", "810B"}));
}

// The runs of one rip share a log: with logtrack= each run appends its reads, each line ending
// with its track; a run without it empties the log first, as before.
TEST(DriveModelRead, RunsWithALogTrackAppendTheirReadsEachLineEndingWithTheTrack) {
  const sondrift_tests::ScratchFolder scratch("sondrift-drive-model-log");
  const std::string path = (scratch / "shared.log").string();
  std::vector<std::uint8_t> out(2352);
  {
    auto first = Model("log=" + path);
    ASSERT_TRUE(first->ReadSectors(1, 1, out).ok());
  }
  for (int track : {3, 4}) {
    auto model = Model("log=" + path + ",logtrack=" + std::to_string(track));
    ASSERT_TRUE(model->ReadSectors(10 * track, 1, out).ok());
    ASSERT_TRUE(model->ReadSectors(10 * track + 1, 1, out).ok());
  }
  std::ifstream log(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"1 1 0 0100", "30 1 0 0100 3", "31 1 0 0100 3", "40 1 0 0100 4",
                                             "41 1 0 0100 4"}));
  {
    auto emptying = Model("log=" + path);
  }
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

}  // namespace
}  // namespace cdrom
