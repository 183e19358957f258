// The retries of failing sectors, through the drive model's faults and cache: a sector that reads
// within its attempts gives its own bytes, one that never does is silence (keeping going) or the
// read's failure naming it, and every such sector is told.
#include "platform/disc/sector_retries.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/disc/drive_model.h"
#include "platform/disc/testing/fake_disc.h"
#include "platform/files/exact_copy.h"

namespace disc {
namespace {

using testing::FakeDisc;
using testing::FakeSectorByte;

constexpr std::int32_t kLeadOut = 6000;

struct Retried {
  std::shared_ptr<SectorTroubles> troubles = std::make_shared<SectorTroubles>();
  std::unique_ptr<Disc> disc;
  FakeDisc* fake = nullptr;
};

// The fake disc behind the drive model of `description`, behind the retries of `settings`.
Retried Retrying(const std::string& description, RetrySettings settings) {
  Retried r;
  auto fake = FakeDisc::WithTracks({0, 3000}, kLeadOut);
  r.fake = fake.get();
  platform::Result<DriveModelSettings> model = ParseDriveModel(description);
  EXPECT_TRUE(model.ok()) << description << ": " << model.error();
  auto drive = DriveModel::Create(std::move(fake), *model);
  EXPECT_TRUE(drive.ok()) << drive.error();
  r.disc = WrapInRetries(std::move(drive).value(), settings, r.troubles);
  return r;
}

// Whether out holds sectors first.. of the disc, with those of `silent` zeros.
bool HoldsDisc(const std::vector<std::uint8_t>& out, std::int32_t first, const std::vector<std::int32_t>& silent = {}) {
  for (std::size_t k = 0; k < out.size(); ++k) {
    const auto s = first + static_cast<std::int32_t>(k / kRawSectorBytes);
    const bool quiet = std::find(silent.begin(), silent.end(), s) != silent.end();
    if (out[k] != (quiet ? 0 : FakeSectorByte(s, static_cast<std::uint32_t>(k % kRawSectorBytes)))) return false;
  }
  return true;
}

std::vector<std::int32_t> Sectors(std::int32_t first, std::int32_t last) {
  std::vector<std::int32_t> sectors;
  for (std::int32_t s = first; s <= last; ++s) sectors.push_back(s);
  return sectors;
}

TEST(RetryingDisc, SectorsThatReadWithinTheirAttemptsGiveTheirOwnBytes) {
  struct Case {
    const char* model;
    std::uint32_t attempts;
    bool flaky = false;  // sends fail at random besides
  } cases[] = {
      {"error=2500x11", 20},             // reads on its 12th attempt
      {"error=2500-2502x11", 20},        // a run of them, retried in the same rounds
      {"error=2500x39", 40},             // on its 40th, with the budget raised
      {"error=2500x11,cache=1000", 20},  // a cache of 1000 sectors is outrun between attempts
      {"error=2500x3,cache=1000,flaky=30,seed=5", 20, true},
  };
  for (const Case& c : cases) {
    Retried r = Retrying(c.model, {c.attempts, false, {}, {}, 0});
    std::vector<std::uint8_t> out(26 * kRawSectorBytes);
    ASSERT_TRUE(r.disc->ReadSectors(2490, 26, out).ok()) << c.model;
    EXPECT_TRUE(HoldsDisc(out, 2490)) << c.model;
    EXPECT_TRUE(r.troubles->unreadable.empty()) << c.model;
    EXPECT_FALSE(r.troubles->recovered.empty()) << c.model;
    if (!c.flaky) {
      EXPECT_GE(r.troubles->recovered.front(), 2500) << c.model;
    }
    // Read again, the sectors it kept answer: nothing more is retried.
    const std::uint64_t retries = r.troubles->retryReads;
    ASSERT_TRUE(r.disc->ReadSectors(2495, 26, out).ok()) << c.model;
    EXPECT_TRUE(HoldsDisc(out, 2495)) << c.model;
    if (!c.flaky) {
      EXPECT_EQ(r.troubles->retryReads, retries) << c.model;
    }
  }
}

TEST(RetryingDisc, SectorsThatNeverReadAreSilenceAndAllOfThemTold) {
  struct Case {
    const char* model;
    std::int32_t first;
    std::uint32_t count;
    std::vector<std::int32_t> unreadable;
  } cases[] = {
      {"error=2500-2502", 2490, 26, Sectors(2500, 2502)},
      {"error=2500x39", 2490, 26, {2500}},  // past the default budget
      {"error=200,error=2500,error=3000", 150, 3000, {200, 2500, 3000}},
      {"error=10-12", 10, 3, Sectors(10, 12)},  // the whole read
      {"error=0-99", 0, 100, Sectors(0, 99)},  // more than one run of neighbours
  };
  for (const Case& c : cases) {
    Retried r = Retrying(c.model, {kDefaultSectorAttempts, true, {}, {}, 0});
    std::vector<std::uint8_t> out(c.count * kRawSectorBytes);
    ASSERT_TRUE(r.disc->ReadSectors(c.first, c.count, out).ok()) << c.model;
    EXPECT_TRUE(HoldsDisc(out, c.first, c.unreadable)) << c.model;
    EXPECT_EQ(r.troubles->unreadable, c.unreadable) << c.model;
    EXPECT_TRUE(r.troubles->recovered.empty()) << c.model;
    // A later read of them is silence at once.
    const std::uint64_t retries = r.troubles->retryReads;
    ASSERT_TRUE(r.disc->ReadSectors(c.first, c.count, out).ok()) << c.model;
    EXPECT_EQ(r.troubles->retryReads, retries) << c.model;
  }
}

TEST(RetryingDisc, WithoutKeepingGoingTheReadFailsNamingTheSector) {
  Retried r = Retrying("error=2501-2502", {5, false, {}, {}, 0});
  std::vector<std::uint8_t> out(26 * kRawSectorBytes);
  const DriveStatus status = r.disc->ReadSectors(2490, 26, out);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), DriveError::kReadFault);
  ASSERT_TRUE(status.sectorKnown());
  EXPECT_EQ(status.failedSector(), 2501);
  EXPECT_EQ(r.troubles->unreadable, Sectors(2501, 2502));
  // Read again, it fails at once.
  const std::uint64_t retries = r.troubles->retryReads;
  EXPECT_EQ(r.disc->ReadSectors(2495, 10, out).failedSector(), 2501);
  EXPECT_EQ(r.troubles->retryReads, retries);
}

TEST(RetryingDisc, SectorsTheC2PointersFlagAreReadAgainUntilEveryByteSettles) {
  struct Case {
    const char* model;
    bool exact;    // the garbled bytes do not pass
    bool retried;  // a sector was read again
  } cases[] = {
      {"garble=2500-2502", true, true},             // honest pointers
      {"garble=2500-2501,cache=1000", true, true},  // the cache's copy would agree with itself
      {"garble=2500,c2=none", false, false},        // a drive without pointers flags nothing
      {"garble=2500,c2=wrong", false, true},        // pointers at other bytes: those are read again
  };
  for (const Case& c : cases) {
    Retried r = Retrying(c.model, {kDefaultSectorAttempts, true, {}, {}, 0});
    std::vector<std::uint8_t> out(26 * kRawSectorBytes);
    ASSERT_TRUE(r.disc->ReadSectors(2490, 26, out).ok()) << c.model;
    EXPECT_EQ(HoldsDisc(out, 2490), c.exact) << c.model;
    EXPECT_TRUE(r.troubles->uncertain.empty()) << c.model;
    EXPECT_TRUE(r.troubles->unreadable.empty()) << c.model;
    EXPECT_EQ(r.troubles->retryReads > 0, c.retried) << c.model;
  }
}

// Sectors first.. (count of them) of the fake disc, written as a file of `format` at `path`.
// Sector `changed`, when given, differs from the disc's in one byte.
void WriteAgreedRead(const std::string& path, files::CopyFormat format, std::int32_t first, std::int32_t count,
                     std::int32_t changed = -1) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path;
  std::unique_ptr<files::CopyEncoder> encoder =
      format == files::CopyFormat::kFlac ? files::MakeFlacEncoder(fd) : files::MakeWavEncoder(fd);
  ASSERT_TRUE(encoder->Start());
  std::vector<std::uint8_t> sector(kRawSectorBytes);
  for (std::int32_t s = first; s < first + count; ++s) {
    for (std::uint32_t k = 0; k < kRawSectorBytes; ++k) sector[k] = FakeSectorByte(s, k);
    if (s == changed) sector[100] ^= 1;
    ASSERT_TRUE(encoder->Encode(sector));
  }
  ASSERT_TRUE(encoder->Finish());
  ::close(fd);
}

TEST(RetryingDisc, WithAnAgreedReadOnlyTheSuspectSectorsAndAMarginAreReadAgain) {
  // Sectors 2000-2999 were read twice, and the reads differed at 2500-2502 (suspects 2499-2503):
  // a garble that differs from read to read is settled there, sectors 2497-2505 are read from the
  // disc, every other sector of the range is taken from the agreed read (WAV or FLAC), and the
  // range as KELP reads it (chunks of 100 sectors, each overlapping the last by one) is exact.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("sondrift-agreed-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  for (const files::CopyFormat format : {files::CopyFormat::kWav, files::CopyFormat::kFlac}) {
    const std::string path = (folder / (format == files::CopyFormat::kWav ? "agreed.wav" : "agreed.flac")).string();
    WriteAgreedRead(path, format, 2000, 1000);
    Retried r = Retrying("garble=2500-2502,c2=none", {kDefaultSectorAttempts, true, {{2499, 2503}}, path, 2000});
    std::vector<std::uint8_t> out(100 * kRawSectorBytes);
    for (std::int32_t first = 2000; first < 3000; first += 99) {
      const auto count = static_cast<std::uint32_t>(std::min(100, 3000 - first));
      ASSERT_TRUE(r.disc->ReadSectors(first, count, out).ok()) << path << " " << first;
      out.resize(count * kRawSectorBytes);
      EXPECT_TRUE(HoldsDisc(out, first)) << path << " " << first;
    }
    EXPECT_EQ(r.troubles->agreedSectors, 1000u - 9) << path;
    EXPECT_EQ(r.troubles->recovered, Sectors(2499, 2503)) << path;
    EXPECT_TRUE(r.troubles->uncertain.empty()) << path;
    for (const testing::ReadCall& read : r.fake->reads) {
      const std::int32_t last = read.first + static_cast<std::int32_t>(read.count) - 1;
      if (last >= 2000 && read.first < 3000) {
        EXPECT_TRUE(read.first >= 2497 && last <= 2505) << path << ": read " << read.first << "-" << last;
      }
    }
  }
  // An agreed read that differs from the disc in a margin sector (2505): that sector is uncertain.
  {
    const std::string path = (folder / "off.wav").string();
    WriteAgreedRead(path, files::CopyFormat::kWav, 2000, 1000, 2505);
    Retried r = Retrying("", {kDefaultSectorAttempts, true, {{2499, 2503}}, path, 2000});
    std::vector<std::uint8_t> out(100 * kRawSectorBytes);
    ASSERT_TRUE(r.disc->ReadSectors(2450, 100, out).ok());
    EXPECT_TRUE(HoldsDisc(out, 2450));
    EXPECT_EQ(r.troubles->uncertain, std::vector<std::int32_t>{2505});
  }
  // A file that is not there, or not audio, is no agreed read: every sector is read from the disc.
  std::ofstream(folder / "text.wav") << "not audio";
  for (const std::string& path : {(folder / "missing.wav").string(), (folder / "text.wav").string()}) {
    Retried r = Retrying("", {kDefaultSectorAttempts, true, {{2499, 2503}}, path, 2000});
    std::vector<std::uint8_t> out(100 * kRawSectorBytes);
    ASSERT_TRUE(r.disc->ReadSectors(2450, 100, out).ok()) << path;
    EXPECT_TRUE(HoldsDisc(out, 2450)) << path;
    EXPECT_EQ(r.troubles->agreedSectors, 0u) << path;
  }
  std::filesystem::remove_all(folder);
}

TEST(AgreedReadSetting, TakesASectorAndAPath) {
  struct Case {
    const char* text;
    bool ok;
    std::int32_t first;
    const char* path;
  };
  for (const Case& c : {Case{"2000,/tmp/a,b.flac", true, 2000, "/tmp/a,b.flac"}, Case{"0,x.wav", true, 0, "x.wav"},
                        Case{"2000", false, 0, ""}, Case{"2000,", false, 0, ""}, Case{",x.wav", false, 0, ""},
                        Case{"-1,x.wav", false, 0, ""}, Case{"12a,x.wav", false, 0, ""}}) {
    RetrySettings settings;
    const platform::Status status = ParseAgreedRead(c.text, settings);
    EXPECT_EQ(status.ok(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(settings.agreedFirst, c.first) << c.text;
      EXPECT_EQ(settings.agreedRead, c.path) << c.text;
    }
  }
}

// A drive whose C2 pointers flag bytes 96-103 of sector `flagged` on every read of it, though
// they read right: pointers that lie the same way each time.
class StuckPointers final : public DiscWrapper {
 public:
  StuckPointers(std::unique_ptr<Disc> disc, std::int32_t flagged) : DiscWrapper(std::move(disc)), flagged_(flagged) {}
  DriveStatus ReadSectors(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) override {
    const DriveStatus status = wrapped().ReadSectors(first, count, out);
    pointers_.assign(std::size_t{count} * kRawSectorBytes / 8, 0);
    if (flagged_ >= first && flagged_ < first + static_cast<std::int32_t>(count))
      pointers_[static_cast<std::size_t>(flagged_ - first) * kRawSectorBytes / 8 + 12] = 0xFF;
    return status;
  }
  std::span<const std::uint8_t> LastC2Pointers() const override { return pointers_; }

 private:
  std::int32_t flagged_;
  std::vector<std::uint8_t> pointers_;
};

TEST(RetryingDisc, ASectorWhosePointersStayWhileItReadsAlikeFromTheDiscIsTakenAsUncertain) {
  // Sector 2500 reads the same every time with the same bytes flagged: after three reads from
  // the disc itself (the most read elsewhere before each) its bytes are taken, it is told as
  // uncertain, and the rest of its 20 attempts are not spent.
  auto fake = FakeDisc::WithTracks({0, 3000}, kLeadOut);
  FakeDisc* reads = fake.get();
  const auto troubles = std::make_shared<SectorTroubles>();
  const std::unique_ptr<Disc> disc =
      WrapInRetries(std::make_unique<StuckPointers>(std::move(fake), 2500), {kDefaultSectorAttempts, true, {}, {}, 0}, troubles);
  std::vector<std::uint8_t> out(26 * kRawSectorBytes);
  ASSERT_TRUE(disc->ReadSectors(2490, 26, out).ok());
  EXPECT_TRUE(HoldsDisc(out, 2490));
  EXPECT_EQ(troubles->uncertain, std::vector<std::int32_t>{2500});
  EXPECT_TRUE(troubles->recovered.empty());
  const auto ofTheSector = std::count_if(reads->reads.begin(), reads->reads.end(), [](const testing::ReadCall& r) {
    return r.first <= 2500 && 2500 < r.first + static_cast<std::int32_t>(r.count);
  });
  // The first read, two re-reads after less elsewhere, three from the disc itself.
  EXPECT_EQ(ofTheSector, 6);
  // Read again, it comes as taken.
  ASSERT_TRUE(disc->ReadSectors(2490, 26, out).ok());
  EXPECT_TRUE(HoldsDisc(out, 2490));
}

TEST(RetryingDisc, AFailureThatReadsElsewhereShareIsPassedUpWithNothingSilenced) {
  Retried r = Retrying("error=0-5999", {kDefaultSectorAttempts, true, {}, {}, 0});
  std::vector<std::uint8_t> out(26 * kRawSectorBytes);
  EXPECT_EQ(r.disc->ReadSectors(2490, 26, out), DriveError::kReadFault);
  EXPECT_LT(r.troubles->retryReads, 200u);
}

TEST(RetryingDisc, FailuresNotOfTheMediumPassAsTheyAre) {
  Retried r = Retrying("offset=0", {kDefaultSectorAttempts, true, {}, {}, 0});
  std::vector<std::uint8_t> out(4 * kRawSectorBytes);
  EXPECT_EQ(r.disc->ReadSectors(kLeadOut - 2, 4, out), DriveError::kSectorNotFound);
  EXPECT_EQ(r.troubles->retryReads, 0u);
  // A read that does not fail is one read, as without the retries.
  const std::size_t before = r.fake->reads.size();
  ASSERT_TRUE(r.disc->ReadSectors(100, 4, out).ok());
  EXPECT_EQ(r.fake->reads.size(), before + 1);
  EXPECT_TRUE(HoldsDisc(out, 100));
}

TEST(SectorAttemptsSetting, TakesOneToTheMost) {
  EXPECT_EQ(*ParseSectorAttempts("1"), 1u);
  EXPECT_EQ(*ParseSectorAttempts("40"), 40u);
  EXPECT_EQ(*ParseSectorAttempts("1000"), kMaxSectorAttempts);
  for (const char* bad : {"0", "1001", "-3", "", "20x", " 20"}) EXPECT_FALSE(ParseSectorAttempts(bad).ok()) << bad;
}

}  // namespace
}  // namespace disc
