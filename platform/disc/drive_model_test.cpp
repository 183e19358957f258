/*
 * Checks the drive model in two stages: how a text description parses into settings, and what
 * reads through a model built from them return. The read tests lay the model over a fake disc
 * whose byte at each stream position is computable, so a read is judged by comparing its buffer
 * with the stream at the position the model says it came from. Random behaviour is drawn from a
 * seed, so tests of it compare runs of equal and different seeds or hold counts within a band.
 * Models carry state between reads (failure counts, cache, random draws), so the order of reads
 * within a test matters.
 */
#include "platform/disc/drive_model.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/disc/disc_factory.h"
#include "platform/disc/testing/fake_disc.h"
#include "tests/support/fake_disc_stream.h"
#include "tests/support/scratch_folder.h"

namespace disc {
namespace {

using testing::FakeDisc;
using sondrift_tests::FakeStreamByte;

// Sectors 0 to 999 can be read; a request that reaches sector 1000 fails.
constexpr std::int32_t kLeadOut = 1000;

// The first position where out differs from the stream from byte `from`, or -1.
std::int64_t FirstMismatch(const std::vector<std::uint8_t>& out, std::int64_t from) {
  // The result is an index into `out`, not a stream position. `from` may be negative or lie past
  // the lead-out, as displaced reads at the disc's edges need.
  for (std::size_t k = 0; k < out.size(); ++k)
    if (out[k] != FakeStreamByte(from + static_cast<std::int64_t>(k), kLeadOut)) return static_cast<std::int64_t>(k);
  return -1;
}

// Builds a model over a two-track fake disc. A description that does not parse, or a model that
// cannot be created, records a test failure and gives nullptr. The checks are EXPECT, since ASSERT
// can only be used in functions that return void.
std::unique_ptr<DriveModel> Model(const std::string& description, FakeDisc** fake = nullptr, std::uint32_t pass = 1) {
  auto disc = FakeDisc::WithTracks({0, 500}, kLeadOut);
  // Taken before the move below, after which `disc` is null. The pointer owns nothing.
  if (fake) *fake = disc.get();
  platform::Result<DriveModelSettings> settings = ParseDriveModel(description);
  EXPECT_TRUE(settings.ok()) << description << ": " << settings.error();
  if (!settings.ok()) return nullptr;
  // The pass is set here, apart from the description, so that two models can share a description
  // and a seed and differ only in pass.
  settings->pass = pass;
  auto model = DriveModel::Create(std::move(disc), *settings);
  EXPECT_TRUE(model.ok()) << model.error();
  return model.ok() ? std::move(model).value() : nullptr;
}

TEST(DriveModelParse, GoodDescriptions) {
  platform::Result<DriveModelSettings> s = ParseDriveModel(
      "offset=-8,jitter=30,slip=2.5,error=100-104:4,error=-3,flaky=100,speed=8,seed=18446744073709551615");
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s->offsetBytes, -8);
  EXPECT_EQ(s->jitterBytes, 30u);
  // Percentages are kept in parts per million: 2.5 x 10,000 = 25,000, and flaky=100 below gives
  // 1,000,000.
  EXPECT_EQ(s->slipPpm, 25'000u);
  ASSERT_EQ(s->faults.size(), 2u);
  EXPECT_EQ(s->faults[0].first, 100);
  EXPECT_EQ(s->faults[0].last, 104);
  EXPECT_EQ(s->faults[0].code, DriveError::kCrcError);
  // The leading minus is a sign, not the dash of a range, so -3 is one sector. Without a code the
  // fault is kReadFault.
  EXPECT_EQ(s->faults[1].first, -3);
  EXPECT_EQ(s->faults[1].last, -3);
  EXPECT_EQ(s->faults[1].code, DriveError::kReadFault);
  EXPECT_EQ(s->flakyPpm, 1'000'000u);
  EXPECT_EQ(s->speedMilli, 8000u);
  // The largest unsigned 64-bit value, which a parser going through a signed or floating-point
  // type would not keep.
  EXPECT_EQ(s->seed, 18446744073709551615ULL);

  // Each row gives the three values compared. In `-10--5` the second dash separates and the third
  // is a sign: sectors -10 to -5. Codes 0 and 15 are both accepted, while 16 is refused in the
  // next test. 0.0001 percent is one part per million, the smallest step the settings can hold.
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
  // Each row is wrong in one way, so the reason shows which check refused it. 999999996 is a
  // multiple of 4, so only its size can be at fault; 100.0001 is one part per million over the
  // whole; and a key given twice is refused even with the same value and another key between.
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
      {"error=5x", "FIRST[-LAST][:CODE][xN]"},
      {"error=5x-1", "FIRST[-LAST][:CODE][xN]"},
      {"error=5:6x1x2", "FIRST[-LAST][:CODE][xN]"},
      {"c2=maybe", "not honest, none or wrong"},
      {"cache=-1", "not a number of sectors"},
      {"cache=1000001", "not a number of sectors"},
      {"speed=0", "speed"},
      {"speed=fast", "speed"},
      {"seed=-1", "whole number"},
      {"log=", "no file name"},
      {"logtrack=100", "not a track number from 0 to 99"},
      {"logtrack=-1", "not a track number"},
      {"logtrack=a", "not a track number"},
      {"wobble=3", "'wobble=3': unknown key"},
      {"offset", "not a key=value pair"},
      {"offset=8,", "empty setting"},
      {"offset=8,,seed=1", "empty setting"},
      {",offset=8", "empty setting"},
  };
  for (const Case& c : cases) {
    const platform::Result<DriveModelSettings> s = ParseDriveModel(c.description);
    ASSERT_FALSE(s.ok()) << c.description;
    EXPECT_NE(s.error().find(c.reason), std::string::npos) << c.description << " -> " << s.error();
    // A reason must stay on one line, whatever the description holds.
    EXPECT_EQ(s.error().find('\n'), std::string::npos);
  }
}

TEST(DriveModelParse, WrapRefusesMalformedModelsAndUnwritableLogs) {
  // The refused setting must be named in the error, so that a caller who gave several can tell
  // which one it was.
  const platform::Result<std::unique_ptr<Disc>> odd = WrapInDriveModel(FakeDisc::WithTracks({0}, 100), "offset=3");
  ASSERT_FALSE(odd.ok());
  EXPECT_NE(odd.error().find("offset=3"), std::string::npos);
  const platform::Result<std::unique_ptr<Disc>> unwritable =
      WrapInDriveModel(FakeDisc::WithTracks({0}, 100), "log=/nonexistent-dir/x.log");
  ASSERT_FALSE(unwritable.ok());
  EXPECT_NE(unwritable.error().find("log=/nonexistent-dir/x.log: "), std::string::npos) << unwritable.error();
  EXPECT_TRUE(WrapInDriveModel(FakeDisc::WithTracks({0}, 100), "offset=4,seed=9").ok());

  // Only a regular file of its own: not a device, nor a FIFO (opening it does not block), nor a
  // file the disc is read from (it is not emptied).
  const sondrift_tests::ScratchFolder scratch("sondrift-drive-model");
  // The FIFO has no reader, so a plain blocking open for writing would hang the test here instead
  // of failing it.
  const std::string fifo = (scratch / "fifo").string(), image = (scratch / "image").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(image) << "audio";
  // /dev/full opens without trouble and fails only when written to, so it has to be refused for
  // its type and not for a failed open.
  const struct Case {
    std::string log;
    const char* reason;
  } cases[] = {
      {"/dev/full", "log=/dev/full: not a regular file"},
      {fifo, "not a regular file"},
      {image, "which the disc is read from"},
  };
  for (const Case& c : cases) {
    // The last argument lists the files the disc is read from. The image comes second, so a check
    // that stopped at the first entry would miss it.
    const platform::Result<std::unique_ptr<Disc>> refused =
        WrapInDriveModel(FakeDisc::WithTracks({0}, 100), "log=" + c.log, {"/elsewhere", image});
    ASSERT_FALSE(refused.ok()) << c.log;
    EXPECT_NE(refused.error().find(c.reason), std::string::npos) << refused.error();
  }
  // The 5 bytes of "audio" are still there; opening the log with truncation before the check would
  // leave 0.
  EXPECT_EQ(std::filesystem::file_size(image), 5u);
}

// Twenty reads through a model whose log may grow to 200 bytes (its first lines fit; writes past
// that fail, SIGXFSZ being ignored; the death test's capture of standard error is held to that
// size too); 0 when every read succeeded.
int ReadWithASmallFileLimit(const std::string& log) {
  // Soft and hard limit are both lowered, for the whole process and, without privileges, for good.
  // Call this only in a process about to exit, as the death test's child is.
  const struct rlimit small = {200, 200};
  setrlimit(RLIMIT_FSIZE, &small);
  auto model = Model("log=" + log);
  std::vector<std::uint8_t> out(2352);
  bool read = true;
  // Once a read has failed, `read &&` skips the rest, so one failure decides the result.
  for (int k = 0; k < 20; ++k) read = read && model->ReadSectors(k, 1, out).ok();
  return read ? 0 : 3;
}

TEST(DriveModelParseDeathTest, ALogThatFailsLaterSaysSoOnceAndTheReadsGoOn) {
  const sondrift_tests::ScratchFolder scratch("sondrift-drive-model");
  const std::string path = (scratch / "full.log").string();
  // The limit applies in the child process only. _exit leaves without running exit handlers or
  // static destructors, which could write more under the limit. The anchors in the pattern leave
  // no room for output before or after the message.
  EXPECT_EXIT(_exit(ReadWithASmallFileLimit(path)), ::testing::ExitedWithCode(0),
              "^sondrift: log=.*: cannot write: File too large; the log stops here\n$");
}

TEST(DriveModelRead, ConstantOffsetsShiftTheStream) {
  // No shift, part of a sector, exactly one sector and more than two, in both directions, so that
  // the data starts both on and off sector boundaries.
  for (std::int32_t offset : {0, 8, -8, 2352, -2352, 5000, -4704}) {
    auto model = Model("offset=" + std::to_string(offset));
    std::vector<std::uint8_t> out(3 * 2352);
    ASSERT_EQ(model->ReadSectors(400, 3, out), DriveStatus::Ok()) << offset;
    // A positive offset delivers earlier data: with offset=8 the read of sector 400 starts at byte
    // 940,800 - 8 = 940,792 of the stream.
    EXPECT_EQ(FirstMismatch(out, 400 * 2352 - offset), -1) << offset;
    EXPECT_EQ(model->lastDisplacement(), offset);
    EXPECT_EQ(model->lastStatus(), 0x0100);
  }
}

TEST(DriveModelRead, EdgesOfTheDisc) {
  // Whether a request is in range depends on the sectors asked for, not on where the data comes
  // from. With offset=4704 (two sectors), sector 1 would come from sector -1 and reads as zeros,
  // while sector 1000 would come from sector 998 and is still refused.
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
    // A refused read is held to its status alone; the buffer is compared only after a good one.
    if (status.ok()) {
      EXPECT_EQ(FirstMismatch(out, static_cast<std::int64_t>(c.first) * 2352 - model->lastDisplacement()), -1)
          << c.description << " at " << c.first;
    }
  }
}

TEST(DriveModelRead, JitterAndSlipAreReproducibleFromTheSeed) {
  // Returns the displacement of each of 400 reads, checking on the way that the data matches the
  // displacement reported. Each call builds a new model, so the random draws start over from the
  // seed.
  auto Displacements = [](const std::string& description) {
    auto model = Model(description);
    std::vector<std::int64_t> seen;
    std::vector<std::uint8_t> out(4 * 2352);
    for (int k = 0; k < 400; ++k) {
      // The reads cover sectors 300 to 702, far enough from both ends that even a slip of three
      // sectors stays on the disc.
      EXPECT_EQ(model->ReadSectors(300 + k, 4, out), DriveStatus::Ok());
      EXPECT_EQ(FirstMismatch(out, static_cast<std::int64_t>(300 + k) * 2352 - model->lastDisplacement()), -1);
      seen.push_back(model->lastDisplacement());
    }
    return seen;
  };
  const std::vector<std::int64_t> jitter = Displacements("offset=100,jitter=30,seed=5");
  EXPECT_EQ(jitter, Displacements("offset=100,jitter=30,seed=5"));
  // Guards against a seed that is parsed but not used, which the equality above would not notice.
  EXPECT_NE(jitter, Displacements("offset=100,jitter=30,seed=6"));
  std::set<std::int64_t> values(jitter.begin(), jitter.end());
  // A jitter of 30 bytes is cut to whole stereo frames of 4 bytes, so to 28 at most: 100 - 28 = 72
  // up to 100 + 28 = 128 in steps of 4, 15 values. 400 reads are enough for each of them to turn
  // up.
  EXPECT_EQ(values, (std::set<std::int64_t>{72, 76, 80, 84, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124, 128}));

  const std::vector<std::int64_t> slips = Displacements("slip=100,seed=3");
  values = std::set<std::int64_t>(slips.begin(), slips.end());
  // With slip=100 each read slips, so 0 is absent: the values are one, two or three whole sectors
  // of 2352 bytes either way.
  EXPECT_EQ(values, (std::set<std::int64_t>{-7056, -4704, -2352, 2352, 4704, 7056}));
  const std::vector<std::int64_t> some = Displacements("slip=25,seed=3");
  const auto exact = std::count(some.begin(), some.end(), 0);
  // A quarter of the 400 reads should slip, leaving about 300 exact. The band allows for chance,
  // and the fixed seed keeps the count the same from run to run.
  EXPECT_GT(exact, 250);
  EXPECT_LT(exact, 350);
}

TEST(DriveModelRead, ChosenSectorsFailWithTheirCode) {
  // In a read of several sectors the status names the first that fails: 95 to 104 over faults at
  // 100-102 gives 100. With offset=8, sector 101 begins with the last 8 bytes of sector 100 and so
  // fails there; with offset=-8, sector 99 ends with the first 8 bytes of sector 100, while sector
  // 101 takes nothing from it.
  struct Case {
    const char* description;
    std::int32_t first;
    std::uint32_t count;
    DriveStatus status;
    std::int32_t failed = -1;  // the failing sector the status names
  } cases[] = {
      {"error=100", 100, 1, DriveError::kReadFault, 100},
      {"error=100", 98, 2, DriveStatus::Ok()},
      {"error=100", 97, 4, DriveError::kReadFault, 100},
      {"error=100-102:6", 102, 5, DriveError::kSeekError, 102},
      {"error=100-102:6", 95, 10, DriveError::kSeekError, 100},
      {"error=100,error=200:4", 199, 2, DriveError::kCrcError, 200},
      // A read fails on the sectors its data comes from.
      {"error=100,offset=8", 101, 1, DriveError::kReadFault, 100},
      {"error=100,offset=-8", 99, 1, DriveError::kReadFault, 100},
      {"error=100,offset=-8", 101, 1, DriveStatus::Ok()},
  };
  for (const Case& c : cases) {
    auto model = Model(c.description);
    std::vector<std::uint8_t> out(c.count * 2352);
    const DriveStatus status = model->ReadSectors(c.first, c.count, out);
    EXPECT_EQ(status, c.status) << c.description << " at " << c.first;
    // Rows that leave `failed` at -1 must name no sector at all, so failedSector() is asked only
    // when one is known.
    EXPECT_EQ(status.sectorKnown(), c.failed >= 0) << c.description << " at " << c.first;
    if (status.sectorKnown()) {
      EXPECT_EQ(status.failedSector(), c.failed) << c.description << " at " << c.first;
    }
  }
}

TEST(DriveModelRead, SectorsThatFailAFewReadsThenReadAndTheCacheAnswersForThem) {
  // error=F-LxN fails each of those sectors' first N reads; a cache of N sectors gives a re-read
  // of a sector it holds what the first read gave, a failure too, without counting a read.
  struct Case {
    // A read stops at its first failing sector, so sector 101 uses up none of its failures while
    // 100 still fails: 100, 100, 101, 101, then good. With cache=10, nine other sectors leave the
    // failure of 100 in the cache and it is given again; a tenth pushes it out, and the next read
    // reaches the disc, where its one failure is already spent.
    const char* description;
    std::vector<std::pair<std::int32_t, std::uint32_t>> reads;  // first, count, in order
    std::vector<std::int32_t> outcomes;  // per read: -1 good, else the failing sector
  } cases[] = {
      {"error=100-101x2", {{99, 3}, {99, 3}, {99, 3}, {99, 3}, {99, 3}}, {100, 100, 101, 101, -1}},
      {"error=100-101:6x1", {{100, 1}, {101, 1}, {100, 2}}, {100, 101, -1}},
      {"error=100x0", {{100, 1}}, {-1}},
      {"error=100x1,cache=10", {{100, 1}, {100, 1}, {300, 10}, {100, 1}}, {100, 100, -1, -1}},
      {"error=100x1,cache=10", {{100, 1}, {300, 9}, {100, 1}}, {100, -1, 100}},
  };
  for (const Case& c : cases) {
    // A new model for each row, as the failures used up and the cache last as long as the model
    // does.
    auto model = Model(c.description);
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      const auto [first, count] = c.reads[i];
      std::vector<std::uint8_t> out(count * 2352);
      const DriveStatus status = model->ReadSectors(first, count, out);
      EXPECT_EQ(status.ok(), c.outcomes[i] < 0) << c.description << ", read " << i;
      if (status.ok()) {
        EXPECT_EQ(FirstMismatch(out, std::int64_t{first} * 2352), -1) << c.description << ", read " << i;
      } else {
        EXPECT_EQ(status.failedSector(), c.outcomes[i]) << c.description << ", read " << i;
      }
    }
  }
  // A cached garbled sector reads the same garbled bytes again, then anew once it left the cache.
  auto model = Model("garble=100,cache=3");
  std::vector<std::uint8_t> a(2352), b(2352), c(2352), other(3 * 2352);
  ASSERT_TRUE(model->ReadSectors(100, 1, a).ok());
  ASSERT_TRUE(model->ReadSectors(100, 1, b).ok());
  // Without this, a model that garbled nothing would pass the equality that follows.
  EXPECT_NE(FirstMismatch(a, 100 * 2352), -1);
  EXPECT_EQ(a, b);
  // Three other sectors fill the cache of three and push sector 100 out.
  ASSERT_TRUE(model->ReadSectors(300, 3, other).ok());
  ASSERT_TRUE(model->ReadSectors(100, 1, c).ok());
  EXPECT_NE(a, c);
}

TEST(DriveModelRead, C2PointersFlagTheGarbledBytesAsTheKnobSays) {
  for (const char* c2 : {"honest", "wrong", "none"}) {
    // Only the middle one of the three sectors read is garbled, so pointers set at the wrong
    // sector would show up too.
    auto model = Model(std::string("garble=101,c2=") + c2);
    std::vector<std::uint8_t> out(3 * 2352);
    ASSERT_TRUE(model->ReadSectors(100, 3, out).ok());
    // A span does not own its bytes, so it is used up while the model is alive and before another
    // read.
    const std::span<const std::uint8_t> pointers = model->lastC2Pointers();
    if (std::string(c2) == "none") {
      EXPECT_TRUE(pointers.empty());
      continue;
    }
    // One bit for each byte: 2352 / 8 = 294 pointer bytes a sector.
    ASSERT_EQ(pointers.size(), 3u * 294);
    std::size_t wrong = 0, flagged = 0, both = 0;
    for (std::size_t k = 0; k < out.size(); ++k) {
      const bool differs = out[k] != FakeStreamByte(100 * 2352 + static_cast<std::int64_t>(k), kLeadOut);
      // The first byte of each eight has the highest bit: byte 10 is bit 7 - 2 = 5 of pointer byte
      // 1.
      const bool flag = (pointers[k / 8] >> (7 - k % 8)) & 1;
      wrong += differs;
      flagged += flag;
      both += differs && flag;
    }
    // At least one byte must differ, or the two counts below could agree at zero and prove
    // nothing.
    EXPECT_GT(wrong, 0u) << c2;
    // Both settings flag as many bytes as are garbled. What tells them apart is `both`: honest
    // flags exactly those bytes, wrong flags only others.
    EXPECT_EQ(flagged, wrong) << c2;
    EXPECT_EQ(both, std::string(c2) == "honest" ? wrong : 0) << c2;
  }
}

TEST(DriveModelRead, GarbledSectorsReadWrongWithoutAnError) {
  // Sectors 100-101 garbled: a read that touches them succeeds with the right length, a few of
  // their bytes changed and no other byte, differently on every read and alike for one seed.
  auto Changed = [](DriveModel& model, std::int32_t first, std::uint32_t count, std::int64_t from) {
    // Sixteen marker bytes follow the part handed to the model, so a write past the read's end
    // shows up as a changed marker. They are cut off before the comparison.
    std::vector<std::uint8_t> out(count * 2352 + 16, 0xEE);
    EXPECT_EQ(model.ReadSectors(first, count, {out.data(), count * 2352}), DriveStatus::Ok());
    for (std::size_t k = count * 2352; k < out.size(); ++k) EXPECT_EQ(out[k], 0xEE);  // nothing past the read
    out.resize(count * 2352);
    // Stream positions, not buffer indexes, so the callers can compare them with sector bounds
    // directly. `from` is the stream byte that out[0] should hold.
    std::vector<std::int64_t> changed;
    for (std::size_t k = 0; k < out.size(); ++k)
      if (out[k] != FakeStreamByte(from + static_cast<std::int64_t>(k), kLeadOut))
        changed.push_back(from + static_cast<std::int64_t>(k));
    return changed;
  };
  auto model = Model("garble=100-101,seed=4");
  std::set<std::vector<std::int64_t>> seen;
  for (int k = 0; k < 20; ++k) {
    const std::vector<std::int64_t> changed = Changed(*model, 98, 6, 98 * 2352);
    EXPECT_GE(changed.size(), 1u);
    // The changes are counted over the whole read, so at most 8 bytes for the two garbled sectors
    // together.
    EXPECT_LE(changed.size(), 8u);
    for (std::int64_t at : changed) {
      EXPECT_GE(at, 100 * 2352);
      EXPECT_LT(at, 102 * 2352);
    }
    seen.insert(changed);
  }
  // Not all 20 need to differ: two draws may happen to pick the same bytes.
  EXPECT_GT(seen.size(), 15u);  // differently on each read
  // This read starts just after the garbled range and the next ends just before it, so both ends
  // of 100-101 are checked to the sector.
  EXPECT_TRUE(Changed(*model, 102, 4, 102 * 2352).empty());
  EXPECT_TRUE(Changed(*model, 96, 4, 96 * 2352).empty());
  auto again = Model("garble=100-101,seed=4");
  auto first = Model("garble=100-101,seed=4");
  // Two new models are compared, each at its first read, because the one above has already moved
  // on through its random draws.
  EXPECT_EQ(Changed(*again, 98, 6, 98 * 2352), Changed(*first, 98, 6, 98 * 2352));  // alike for one seed
  // A ripper's re-read (another pass) garbles anew, and alike for that pass.
  auto secondPass = Model("garble=100-101,seed=4", nullptr, 2);
  auto secondAgain = Model("garble=100-101,seed=4", nullptr, 2);
  auto firstPass = Model("garble=100-101,seed=4");
  // Both second-pass models are compared at their first read, so the pass number is the only
  // difference from the first pass.
  const std::vector<std::int64_t> pass2 = Changed(*secondPass, 98, 6, 98 * 2352);
  EXPECT_NE(pass2, Changed(*firstPass, 98, 6, 98 * 2352));
  EXPECT_EQ(pass2, Changed(*secondAgain, 98, 6, 98 * 2352));
  // Displaced reads garble the bytes that come from those sectors.
  auto displaced = Model("garble=100,offset=-1000,seed=2");
  // With offset=-1000 the read of sector 99 starts at byte 232,848 + 1000 = 233,848, so sector
  // 100, from byte 235,200, lies whole within the two sectors read, starting at index 1352. The
  // changes must fall there and not at the start of the second sector of the buffer.
  for (std::int64_t at : Changed(*displaced, 99, 2, 99 * 2352 + 1000)) {
    EXPECT_GE(at, 100 * 2352);
    EXPECT_LT(at, 101 * 2352);
  }
  ASSERT_TRUE(ParseDriveModel("garble=5,garble=7-9").ok());
  // Unlike offset or seed, garble may be given more than once, and each adds a range.
  EXPECT_EQ(ParseDriveModel("garble=5,garble=7-9")->garbles.size(), 2u);
  EXPECT_FALSE(ParseDriveModel("garble=9-7").ok());
  EXPECT_FALSE(ParseDriveModel("garble=5:4").ok());
  EXPECT_FALSE(ParseDriveModel("garble=").ok());
}

TEST(DriveModelRead, FlakySendsFailOnceThenTheSameRequestSucceeds) {
  FakeDisc* fake = nullptr;
  auto model = Model("flaky=100", &fake);
  std::vector<std::uint8_t> out(2 * 2352);
  // At 100 percent each new request fails its first send, which makes the rule exact: only an
  // immediate repeat of the failed request succeeds.
  EXPECT_EQ(model->ReadSectors(10, 2, out), kFlakyError);
  EXPECT_EQ(model->lastStatus(), 0x810B);
  EXPECT_EQ(model->ReadSectors(10, 2, out), DriveStatus::Ok());
  EXPECT_EQ(FirstMismatch(out, 10 * 2352), -1);
  // The same sectors again, but the request before succeeded, so this is not a retry and fails
  // anew. The next one asks for other sectors while this failure is still pending, and does not
  // profit from it.
  EXPECT_EQ(model->ReadSectors(10, 2, out), kFlakyError);  // a new request
  EXPECT_EQ(model->ReadSectors(12, 2, out), kFlakyError);  // another one
  EXPECT_EQ(model->ReadSectors(12, 2, out), DriveStatus::Ok());

  model = Model("flaky=30,seed=11");
  int failures = 0;
  for (int k = 0; k < 1000; ++k) {
    // The remainder keeps the reads within sectors 0 to 900, short of the lead-out.
    if (!model->ReadSectors(k % 900, 2, out).ok()) {
      ++failures;
      // The retry settles the failure, so the next turn is a new request. About 30 percent of the
      // 1000 should fail, so near 300, with a band for chance.
      EXPECT_EQ(model->ReadSectors(k % 900, 2, out), DriveStatus::Ok());
    }
  }
  EXPECT_GT(failures, 250);
  EXPECT_LT(failures, 350);
}

}  // namespace
}  // namespace disc
