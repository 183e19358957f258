/*
 * Checks the drive model in two stages: how a text description becomes settings, and how a model
 * built from them distorts reads of a fake disc. Each byte of the fake disc follows from its
 * sector and position, so the tests compute what a displaced read should return and compare it
 * byte by byte. Where the displacement is random, they ask the model for the one it last used and
 * check the data against that. The final test puts the model behind DeviceDriver and compares its
 * log with the status words found in the requests. Models are built afresh from their description,
 * so a seeded sequence starts over each time.
 */
#include "platform/cdrom/drive_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/cdrom/device_driver.h"
#include "platform/cdrom/disc_factory.h"
#include "platform/cdrom/testing/fake_disc.h"

namespace cdrom {
namespace {

using testing::FakeDisc;
using testing::FakeSectorByte;

// Model builds the fake disc with this lead-out and StreamByte returns zeros from it on, so both
// must use the same value.
constexpr std::int32_t kLeadOut = 1000;

// Byte `at` of the fake disc's continuous stream; zero outside the disc.
std::uint8_t StreamByte(std::int64_t at) {
  std::int64_t sector = at / 2352;
  // Division truncates toward zero, so positions before the disc need rounding down. Position -8
  // gives sector 0 with remainder -8 and is moved to sector -1, which reads as silence; otherwise
  // it would be looked up in sector 0 at a negative offset.
  if (at % 2352 < 0) --sector;
  if (sector < 0 || sector >= kLeadOut) return 0;
  return FakeSectorByte(static_cast<std::int32_t>(sector), static_cast<std::uint32_t>(at - sector * 2352));
}

// The first position where out differs from the stream from byte `from`, or -1.
std::int64_t FirstMismatch(const std::vector<std::uint8_t>& out, std::int64_t from) {
  // The index returned counts from the start of `out`, not from the start of the disc.
  for (std::size_t k = 0; k < out.size(); ++k)
    if (out[k] != StreamByte(from + static_cast<std::int64_t>(k))) return static_cast<std::int64_t>(k);
  return -1;
}

std::unique_ptr<DriveModel> Model(const std::string& description, FakeDisc** fake = nullptr) {
  auto disc = FakeDisc::WithTracks({0, 500}, kLeadOut);
  // The pointer is taken before the disc moves into the model and is valid only while that model
  // lives.
  if (fake) *fake = disc.get();
  Result<DriveModelSettings> settings = ParseDriveModel(description);
  // An ASSERT cannot be used in a function that returns a value, so a bad description is recorded
  // as a failure and the helper returns nullptr.
  EXPECT_TRUE(settings.ok()) << description << ": " << settings.error();
  if (!settings.ok()) return nullptr;
  auto model = DriveModel::Create(std::move(disc), *settings);
  EXPECT_TRUE(model.ok()) << model.error();
  return model.ok() ? std::move(model).value() : nullptr;
}

std::string TempPath(const std::string& name) {
  // The test name keeps the files of different tests apart. It also means that this can be called
  // only while a test is running, since there is no current test otherwise.
  return (std::filesystem::temp_directory_path() /
          (name + "_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name()))
      .string();
}

TEST(DriveModelParse, GoodDescriptions) {
  // One description covers most keys. It also shows that `error` may be repeated, each time adding
  // a fault, and that the seed takes the largest 64-bit value.
  Result<DriveModelSettings> s = ParseDriveModel(
      "offset=-8,jitter=30,slip=2.5,error=100-104:4,error=-3,flaky=100,speed=8,seed=18446744073709551615");
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s->offsetBytes, -8);
  // The jitter is kept as given, although 30 is not a multiple of 4; rounding down to whole stereo
  // frames shows only in the displacements.
  EXPECT_EQ(s->jitterBytes, 30u);
  // Percentages are stored in parts per million, 10,000 to the percent, so 2.5 becomes 25,000.
  EXPECT_EQ(s->slipPpm, 25'000u);
  ASSERT_EQ(s->faults.size(), 2u);
  EXPECT_EQ(s->faults[0].first, 100);
  EXPECT_EQ(s->faults[0].last, 104);
  EXPECT_EQ(s->faults[0].code, DriveError::kCrcError);
  // A single sector stands for a range of one, and a leading minus belongs to the number. Without
  // a code the fault is a read fault.
  EXPECT_EQ(s->faults[1].first, -3);
  EXPECT_EQ(s->faults[1].last, -3);
  EXPECT_EQ(s->faults[1].code, DriveError::kReadFault);
  EXPECT_EQ(s->flakyPpm, 1'000'000u);
  EXPECT_EQ(s->speedMilli, 8000u);
  EXPECT_EQ(s->seed, 18446744073709551615ULL);

  // These are the accepted edges: an empty description, a range with two negative ends, fault
  // codes 0 and 15, and a percentage with four decimals, which is one part per million. Leading
  // zeros do not make a number octal, or 0008 would be invalid.
  struct Case {
    const char* description;
    std::int32_t offset;
    std::uint32_t speedMilli;
    std::size_t faults;
  } cases[] = {
      {"", 0, 0, 0},
      {"offset=0", 0, 0, 0},
      {"offset=2476", 2476, 0, 0},
      {"offset=0008,speed=0008", 8, 8000, 0},  // leading zeros
      {"speed=0.5", 0, 500, 0},
      {"error=-10--5", 0, 0, 1},
      {"error=7:0,error=7-7:15", 0, 0, 2},
      {"slip=0,flaky=0.0001", 0, 0, 0},
  };
  for (const Case& c : cases) {
    s = ParseDriveModel(c.description);
    ASSERT_TRUE(s.ok()) << c.description << ": " << s.error();
    EXPECT_EQ(s->offsetBytes, c.offset) << c.description;
    EXPECT_EQ(s->speedMilli, c.speedMilli) << c.description;
    EXPECT_EQ(s->faults.size(), c.faults) << c.description;
  }
}

TEST(DriveModelParse, MalformedDescriptionsSayWhy) {
  // Several rows sit just past a limit: fault code 16, 100.0001 percent, and a jitter of 3 bytes
  // where a stereo frame takes 4. The offset 999999996 is a multiple of 4, so its size is all that
  // can be wrong with it. An empty setting is an error beside a comma, although a wholly empty
  // description is accepted.
  struct Case {
    const char* description;
    const char* reason;  // part of the one-line reason
  } cases[] = {
      {"offset=7", "multiple of 4"},
      {"offset=abc", "'offset=abc': not a whole number"},
      {"offset=", "not a whole number"},
      {"offset=+8", "not a whole number"},
      {"offset=8x", "not a whole number"},
      {"offset=999999996", "more than"},
      {"jitter=-4", "negative"},
      {"jitter=1", "less than one stereo frame"},
      {"jitter=3", "less than one stereo frame"},
      {"offset=8,offset=-12", "'offset=-12': offset is given twice"},
      {"seed=1,log=a,seed=1", "seed is given twice"},
      {"slip=101", "percentage"},
      {"slip=100.0001", "percentage"},
      {"flaky=-1", "percentage"},
      {"flaky=5%", "percentage"},
      {"slip=1.", "percentage"},
      {"error=10-5", "FIRST[-LAST][:CODE]"},
      {"error=5:16", "FIRST[-LAST][:CODE]"},
      {"error=5:", "FIRST[-LAST][:CODE]"},
      {"error=", "FIRST[-LAST][:CODE]"},
      {"error=a-b", "FIRST[-LAST][:CODE]"},
      {"speed=0", "speed"},
      {"speed=fast", "speed"},
      {"seed=-1", "whole number"},
      {"log=", "no file name"},
      {"wobble=3", "'wobble=3': unknown key"},
      {"offset", "not a key=value pair"},
      {"offset=8,", "empty setting"},
      {"offset=8,,seed=1", "empty setting"},
      {",offset=8", "empty setting"},
  };
  for (const Case& c : cases) {
    const Result<DriveModelSettings> s = ParseDriveModel(c.description);
    ASSERT_FALSE(s.ok()) << c.description;
    // Only part of the text is compared, so the wording around it may change; where a row quotes
    // the setting, the reason must name it too.
    EXPECT_NE(s.error().find(c.reason), std::string::npos) << c.description << " -> " << s.error();
    EXPECT_EQ(s.error().find('\n'), std::string::npos);
  }
}

TEST(DriveModelParse, WrapRefusesMalformedModelsAndUnwritableLogs) {
  const Result<std::unique_ptr<Disc>> odd = WrapInDriveModel(FakeDisc::WithTracks({0}, 100), "offset=3");
  ASSERT_FALSE(odd.ok());
  EXPECT_NE(odd.error().find("offset=3"), std::string::npos);
  // The log is opened when the model is made, so a bad path is reported here and not at the first
  // read.
  const Result<std::unique_ptr<Disc>> unwritable =
      WrapInDriveModel(FakeDisc::WithTracks({0}, 100), "log=/nonexistent-dir/x.log");
  ASSERT_FALSE(unwritable.ok());
  // The reason repeats the setting, and the cause follows after the colon.
  EXPECT_NE(unwritable.error().find("log=/nonexistent-dir/x.log: "), std::string::npos) << unwritable.error();
  EXPECT_TRUE(WrapInDriveModel(FakeDisc::WithTracks({0}, 100), "offset=4,seed=9").ok());
}

TEST(DriveModelRead, ConstantOffsetsShiftTheStream) {
  // The offsets cover none, a single pair of frames, a whole sector and more than two sectors, in
  // both directions where it matters.
  for (std::int32_t offset : {0, 8, -8, 2352, -2352, 5000, -4704}) {
    auto model = Model("offset=" + std::to_string(offset));
    std::vector<std::uint8_t> out(3 * 2352);
    ASSERT_EQ(model->ReadSectors(400, 3, out), DriveStatus::Ok()) << offset;
    // A positive offset makes the data come from earlier in the stream. With offset 8, the read of
    // sector 400 starts at byte 940800 - 8 = 940792.
    EXPECT_EQ(FirstMismatch(out, 400 * 2352 - offset), -1) << offset;
    EXPECT_EQ(model->lastDisplacement(), offset);
    EXPECT_EQ(model->lastStatus(), 0x0100);
  }
}

TEST(DriveModelRead, EdgesOfTheDisc) {
  // The range check applies to the sectors asked for, not to those the data comes from. With
  // offset 4704, sector 1 maps to byte 2352 - 4704 = -2352 and succeeds with silence, while sector
  // 1000 is refused although its data would come from sector 998.
  struct Case {
    const char* description;
    std::int32_t first;
    std::uint32_t count;
    DriveStatus status;
  } cases[] = {
      {"offset=8", 0, 2, DriveStatus::Ok()},          // 8 bytes from before sector 0: zeros
      {"offset=-8", kLeadOut - 2, 2, DriveStatus::Ok()},  // 8 bytes past the lead-out: zeros
      {"offset=4704", 1, 1, DriveStatus::Ok()},       // wholly before the disc, yet asked inside it
      {"offset=-4704", kLeadOut - 1, 1, DriveStatus::Ok()},
      {"offset=0", kLeadOut - 1, 2, DriveError::kSectorNotFound},  // asked past the end
      {"offset=0", -1, 1, DriveError::kSectorNotFound},
      {"offset=4704", kLeadOut, 1, DriveError::kSectorNotFound},   // data would be on the disc
      {"offset=-4704", -2, 1, DriveError::kSectorNotFound},
  };
  for (const Case& c : cases) {
    auto model = Model(c.description);
    std::vector<std::uint8_t> out(c.count * 2352);
    const DriveStatus status = model->ReadSectors(c.first, c.count, out);
    EXPECT_EQ(status, c.status) << c.description << " at " << c.first;
    // The buffer is compared only after a successful read; a refused one promises nothing about
    // its contents.
    if (status.ok()) {
      EXPECT_EQ(FirstMismatch(out, static_cast<std::int64_t>(c.first) * 2352 - model->lastDisplacement()), -1)
          << c.description << " at " << c.first;
    }
  }
}

TEST(DriveModelRead, JitterAndSlipAreReproducibleFromTheSeed) {
  auto Displacements = [](const std::string& description) {
    // A new model for each call restarts the random sequence, which is what makes two runs with
    // one seed comparable.
    auto model = Model(description);
    std::vector<std::int64_t> seen;
    std::vector<std::uint8_t> out(4 * 2352);
    // The reads run from sector 300 to 702, far enough from both ends that even a slip of three
    // sectors stays on the disc.
    for (int k = 0; k < 400; ++k) {
      EXPECT_EQ(model->ReadSectors(300 + k, 4, out), DriveStatus::Ok());
      // The data is checked against the displacement the model reports, so the two cannot drift
      // apart unnoticed.
      EXPECT_EQ(FirstMismatch(out, static_cast<std::int64_t>(300 + k) * 2352 - model->lastDisplacement()), -1);
      seen.push_back(model->lastDisplacement());
    }
    return seen;
  };
  const std::vector<std::int64_t> jitter = Displacements("offset=100,jitter=30,seed=5");
  EXPECT_EQ(jitter, Displacements("offset=100,jitter=30,seed=5"));
  EXPECT_NE(jitter, Displacements("offset=100,jitter=30,seed=6"));
  std::set<std::int64_t> values(jitter.begin(), jitter.end());
  // 30 bytes hold 7 whole stereo frames, so the jitter reaches 28 bytes either way around the
  // offset of 100: 72 to 128 in steps of 4, which is 15 values.
  EXPECT_EQ(values, (std::set<std::int64_t>{72, 76, 80, 84, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124, 128}));

  const std::vector<std::int64_t> slips = Displacements("slip=100,seed=3");
  values = std::set<std::int64_t>(slips.begin(), slips.end());
  // At 100 percent each read slips by one to three whole sectors in either direction; 0 must not
  // occur.
  EXPECT_EQ(values, (std::set<std::int64_t>{-7056, -4704, -2352, 2352, 4704, 7056}));
  const std::vector<std::int64_t> some = Displacements("slip=25,seed=3");
  const auto exact = std::count(some.begin(), some.end(), 0);
  // A quarter of the 400 reads should slip, leaving about 300 exact. The bounds are wide because
  // the count depends on the seed.
  EXPECT_GT(exact, 250);
  EXPECT_LT(exact, 350);
}

TEST(DriveModelRead, ChosenSectorsFailWithTheirCode) {
  // One bad sector anywhere in the run fails the whole read: 97 with 4 sectors reaches 100, while
  // 98 with 2 stops at 99. With offset 8, sector 101 takes its first 8 bytes from sector 100 and
  // fails; with -8, it reads on into 102 instead and succeeds.
  struct Case {
    const char* description;
    std::int32_t first;
    std::uint32_t count;
    DriveStatus status;
  } cases[] = {
      {"error=100", 100, 1, DriveError::kReadFault},
      {"error=100", 98, 2, DriveStatus::Ok()},
      {"error=100", 97, 4, DriveError::kReadFault},
      {"error=100-102:6", 102, 5, DriveError::kSeekError},
      {"error=100,error=200:4", 199, 2, DriveError::kCrcError},
      // A read fails on the sectors its data comes from.
      {"error=100,offset=8", 101, 1, DriveError::kReadFault},
      {"error=100,offset=-8", 99, 1, DriveError::kReadFault},
      {"error=100,offset=-8", 101, 1, DriveStatus::Ok()},
  };
  for (const Case& c : cases) {
    auto model = Model(c.description);
    std::vector<std::uint8_t> out(c.count * 2352);
    EXPECT_EQ(model->ReadSectors(c.first, c.count, out), c.status) << c.description << " at " << c.first;
  }
}

TEST(DriveModelRead, FlakySendsFailOnceThenTheSameRequestSucceeds) {
  FakeDisc* fake = nullptr;
  auto model = Model("flaky=100", &fake);
  std::vector<std::uint8_t> out(2 * 2352);
  EXPECT_EQ(model->ReadSectors(10, 2, out), kFlakyError);
  EXPECT_EQ(model->lastStatus(), 0x810B);
  // Repeating the failed request exactly gets it through and uses up that pass, so the third
  // identical request counts as new and fails again.
  EXPECT_EQ(model->ReadSectors(10, 2, out), DriveStatus::Ok());
  EXPECT_EQ(FirstMismatch(out, 10 * 2352), -1);
  EXPECT_EQ(model->ReadSectors(10, 2, out), kFlakyError);  // a new request
  EXPECT_EQ(model->ReadSectors(12, 2, out), kFlakyError);  // another one
  EXPECT_EQ(model->ReadSectors(12, 2, out), DriveStatus::Ok());

  model = Model("flaky=30,seed=11");
  int failures = 0;
  // Consecutive requests always differ in their first sector, so none is taken for a retry of the
  // one before. The modulo keeps both sectors on the disc.
  for (int k = 0; k < 1000; ++k) {
    if (!model->ReadSectors(k % 900, 2, out).ok()) {
      ++failures;
      // Even at random, a failure must not outlast one retry.
      EXPECT_EQ(model->ReadSectors(k % 900, 2, out), DriveStatus::Ok());
    }
  }
  // 30 percent of 1000 requests is about 300 failures, with a margin for the seed.
  EXPECT_GT(failures, 250);
  EXPECT_LT(failures, 350);
}

// The log through the device driver: one line per request, with the status word the driver
// wrote into the request.
TEST(DriveModelRead, LogHoldsEveryRequestWithTheDriversStatusWord) {
  const std::string path = TempPath("drive_model_log");
  FakeDisc* fake = nullptr;
  auto model = Model("offset=-8,jitter=8,error=700,flaky=50,seed=2,log=" + path, &fake);
  DeviceDriver driver(std::move(model));
  dos::RealMemory memory;
  constexpr std::uint32_t kRequestAt = 0x2000;
  // The requests mix plain reads, one before the disc, one that runs into the bad sector 700, one
  // past the lead-out, and single sectors that give the flaky setting its chances.
  struct Request {
    std::int32_t first;
    std::uint16_t count;
  } requests[] = {{5, 4}, {-1, 1}, {698, 3}, {kLeadOut - 1, 2}, {200, 1}, {201, 1}, {202, 1}, {203, 1}};
  std::vector<std::string> expected;
  for (const Request& r : requests) {
    std::uint8_t* q = memory.Range(kRequestAt, 27).data();
    std::memset(q, 0, 27);
    q[0] = 27;
    q[2] = request::kReadLong;
    q[0x10] = 0x00;
    q[0x11] = 0x10;  // transfer to 1000:0000
    // The low byte is enough for these counts; the high byte is zero from the memset.
    q[0x12] = static_cast<std::uint8_t>(r.count);
    const auto first = static_cast<std::uint32_t>(r.first);
    for (int k = 0; k < 4; ++k) q[0x14 + k] = static_cast<std::uint8_t>(first >> (8 * k));
    q[0x18] = 1;
    driver.Execute(memory, kRequestAt);
    // The status has to be picked up now, because the next round clears the header at the same
    // address.
    const unsigned status = q[3] | q[4] << 8;
    // The cast holds because the driver was built around a DriveModel; the displacement too is
    // that of the last request only.
    const auto& drive = static_cast<DriveModel&>(driver.disc());
    char line[64];
    // This is the layout of a log line: first sector, count, displacement in bytes, and the status
    // as four upper-case hex digits.
    std::snprintf(line, sizeof line, "%d %u %lld %04X", r.first, r.count,
                  static_cast<long long>(drive.lastDisplacement()), status);
    expected.push_back(line);
  }
  // The driver and its model are still alive here, so the model must have written its lines out to
  // the file by now, not just on closing.
  std::ifstream log(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  EXPECT_EQ(lines, expected);
  std::set<std::string> statuses;
  for (const std::string& line : lines) statuses.insert(line.substr(line.size() - 4));
  // Guards the choice of requests: success, sector not found and read fault must all have
  // occurred, or the comparison above would prove less than it seems.
  EXPECT_EQ(statuses, (std::set<std::string>{"0100", "8108", "810B"}));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace cdrom
