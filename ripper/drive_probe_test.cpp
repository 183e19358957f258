// The drive probe against the drive model over a disc made here: each setting of the model's
// cache and C2 pointers reported as set, the audio before track 1 as the disc lets it be read, and
// the cache timed by a clock the test runs where no read varies.
#include "ripper/drive_probe.h"

#include <gtest/gtest.h>

#include "platform/disc/disc_factory.h"
#include "platform/disc/disc_wrapper.h"
#include "platform/disc/testing/fake_disc.h"
#include "ripper/accuraterip_response.h"
#include "ripper/drive_probe_run.h"

namespace {

using disc::testing::FakeDisc;

// Three tracks after a pregap of 150 sectors, as a pressed disc's are.
std::unique_ptr<FakeDisc> ThreeTracks(std::int32_t first = 150) { return FakeDisc::WithTracks({first, 3225, 5225}, 6725); }

std::unique_ptr<disc::Disc> Modelled(std::unique_ptr<disc::Disc> disc, const std::string& description) {
  platform::Result<std::unique_ptr<disc::Disc>> modelled = disc::WrapInDriveModel(std::move(disc), description);
  EXPECT_TRUE(modelled.ok()) << description << ": " << (modelled.ok() ? "" : modelled.error());
  return modelled.ok() ? std::move(modelled).value() : nullptr;
}

std::uint64_t NoClock() { return 0; }

struct Probed {
  probe::Finding varying, cache, c2;
};

Probed ProbeOf(disc::Disc& disc, const probe::Clock& clock = NoClock) {
  const platform::Result<Album> album = ReadAlbum(disc);
  EXPECT_TRUE(album.ok());
  const probe::Area area = probe::AudioArea(*album);
  const probe::Comparison comparison = probe::CompareReads(disc, area);
  return {probe::VaryingFinding(comparison), probe::CacheFinding(disc, area, comparison, clock), probe::C2Finding(comparison)};
}

TEST(DriveProbe, ReportsTheDriveModelsCacheAndC2PointersAsSet) {
  struct Case {
    std::string model;
    std::string cache;  // the cache finding's result
    std::string c2;     // the C2 finding's result
    probe::Sureness c2Sureness;
  };
  const Case cases[] = {
      {"garble=200-203,cache=0", "none", "honest", probe::Sureness::kSure},
      {"garble=200-203,cache=1", "1 sector, 2 KiB", "honest", probe::Sureness::kSure},
      {"garble=200-203,cache=37", "37 sectors, 84 KiB", "honest", probe::Sureness::kSure},
      {"garble=200-203,cache=1000", "1000 sectors, 2296 KiB", "honest", probe::Sureness::kSure},
      {"garble=200-203,cache=1000,c2=none", "1000 sectors, 2296 KiB", "none given", probe::Sureness::kSure},
      {"garble=200-203,cache=0,c2=wrong", "none", "wrong", probe::Sureness::kSure},
      {"garble=700,cache=300,c2=wrong,offset=192", "300 sectors, 689 KiB", "wrong", probe::Sureness::kSure},
      // Reads displaced anew each time vary everywhere: the first sector is the witness.
      {"jitter=40,cache=64,c2=none", "64 sectors, 147 KiB", "none given", probe::Sureness::kSure},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<disc::Disc> disc = Modelled(ThreeTracks(), c.model);
    ASSERT_TRUE(disc);
    const Probed found = ProbeOf(*disc);
    EXPECT_EQ(found.cache.result, c.cache) << c.model << ": " << found.cache.how;
    EXPECT_EQ(found.c2.result, c.c2) << c.model << ": " << found.c2.how;
    EXPECT_EQ(found.c2.sureness, c.c2Sureness) << c.model;
  }
}

TEST(DriveProbe, NamesTheSectorsWhoseReadsVaryAndTheWitnessOfTheCache) {
  const std::unique_ptr<disc::Disc> disc = Modelled(ThreeTracks(), "garble=200-203,garble=480,cache=100");
  const Probed found = ProbeOf(*disc);
  EXPECT_EQ(probe::FindingLine(found.varying),
            "varying reads: sectors 200-203, 480 read differently each time (two reads of sectors 150-899 with 4500 other "
            "sectors read between; sure)\n");
  EXPECT_EQ(probe::FindingLine(found.cache),
            "cache: 100 sectors, 229 KiB (sector 200, whose reads vary, read again after 99 sectors more gives the bytes of "
            "the read before, after 100 new ones; sure)\n");
  EXPECT_EQ(found.c2.result, "honest") << found.c2.how;
}

TEST(DriveProbe, ACacheLargerThanTheReadsBetweenHidesTheVaryingSectors) {
  // With 6000 sectors kept the second read of the stretch comes from the cache: nothing varies,
  // the cache is timed, and the pointers of a clean read are all that can be told.
  const std::unique_ptr<disc::Disc> disc = Modelled(ThreeTracks(), "garble=200-203,cache=6000");
  const Probed found = ProbeOf(*disc);
  EXPECT_EQ(found.varying.result, "none");
  EXPECT_EQ(found.cache.sureness, probe::Sureness::kUnsure);
  EXPECT_NE(found.cache.how.find("timed:"), std::string::npos) << found.cache.how;
  // The garbled bytes of the first read, flagged, come back alike from the cache.
  EXPECT_EQ(found.c2.result, "given, flagging bytes that read alike") << found.c2.how;
  EXPECT_EQ(found.c2.sureness, probe::Sureness::kLikely);
}

TEST(DriveProbe, ACacheHoldingMoreThanTheDiscHasToReadBetweenIsABound) {
  // A disc of 2000 sectors: 500 compared, 1500 to read between; a cache of 1700 lets the witness
  // go between the two reads of the stretch but holds it through any walk of the other 1500.
  const std::unique_ptr<disc::Disc> disc = Modelled(FakeDisc::WithTracks({0, 1000}, 2000), "garble=100,cache=1700");
  const Probed found = ProbeOf(*disc);
  EXPECT_EQ(found.varying.result, "sector 100 reads differently each time");
  EXPECT_EQ(found.cache.result, "at least 1501 sectors") << found.cache.how;
  EXPECT_EQ(found.cache.sureness, probe::Sureness::kLikely);
}

// A disc in front of another whose reads take the time a test's clock says: a read of the sector
// read just before takes `again` nanoseconds, any other `far`.
class TimedDisc final : public disc::DiscWrapper {
 public:
  TimedDisc(std::unique_ptr<disc::Disc> disc, std::uint64_t again, std::uint64_t far)
      : DiscWrapper(std::move(disc)), again_(again), far_(far) {}
  disc::DriveStatus ReadSectors(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) override {
    now_ += first == last_ ? again_ : far_;
    last_ = first + static_cast<std::int32_t>(count) - 1;
    return wrapped().ReadSectors(first, count, out);
  }
  std::uint64_t Now() const { return now_; }

 private:
  std::uint64_t again_, far_, now_ = 0;
  std::int32_t last_ = -1000;
};

TEST(DriveProbe, WithoutVaryingReadsTheCacheIsTimedAndSaidUnsure) {
  struct Case {
    std::uint64_t again, far;
    std::string result, times;
  };
  const Case cases[] = {
      {200'000, 90'000'000, "likely", "read again at once took 0.200 ms, after other sectors 90.000 ms"},
      {8'000'000, 90'000'000, "none seen", "read again at once took 8.000 ms, after other sectors 90.000 ms"},
      {1'000'000, 2'000'000, "none seen", "read again at once took 1.000 ms, after other sectors 2.000 ms"},
  };
  for (const Case& c : cases) {
    auto timed = std::make_unique<TimedDisc>(ThreeTracks(), c.again, c.far);
    TimedDisc& clock = *timed;
    const Probed found = ProbeOf(*timed, [&clock] { return clock.Now(); });
    EXPECT_EQ(found.cache.result, c.result) << c.again;
    EXPECT_EQ(found.cache.sureness, probe::Sureness::kUnsure);
    EXPECT_NE(found.cache.how.find("timed: sector 150 " + c.times), std::string::npos) << found.cache.how;
  }
}

// Sectors -N..-1 of the lead-in read (zeros), as some drives read them; the rest as the disc.
class LeadInDisc final : public disc::DiscWrapper {
 public:
  LeadInDisc(std::unique_ptr<disc::Disc> disc, std::int32_t sectors) : DiscWrapper(std::move(disc)), sectors_(sectors) {}
  disc::DriveStatus ReadSectors(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) override {
    if (first < 0 && first >= -sectors_ && first + static_cast<std::int32_t>(count) <= 0) {
      std::fill(out.begin(), out.end(), 0);
      return disc::DriveStatus::Ok();
    }
    return wrapped().ReadSectors(first, count, out);
  }

 private:
  std::int32_t sectors_;
};

TEST(DriveProbe, TellsWhetherTheAudioBeforeTrackOneReads) {
  struct Case {
    std::string what;
    std::unique_ptr<disc::Disc> disc;
    std::string pregap, leadIn;
  };
  Case cases[] = {
      {"a pregap, no lead-in", ThreeTracks(), "track 1's pregap: read (sectors 0-149 read; sure)\n",
       "sectors before 0: not read (sector -1 fails: sector not found; sure)\n"},
      {"track 1 at sector 0", ThreeTracks(0), "track 1's pregap: none on this disc (track 1 starts at sector 0; sure)\n",
       "sectors before 0: not read (sector -1 fails: sector not found; sure)\n"},
      {"a pregap that fails", Modelled(ThreeTracks(), "error=40-45:11"),
       "track 1's pregap: not read (sectors 0-149 read: sector 40 fails: read fault; sure)\n",
       "sectors before 0: not read (sector -1 fails: sector not found; sure)\n"},
      {"40 sectors of lead-in", std::make_unique<LeadInDisc>(ThreeTracks(), 40),
       "track 1's pregap: read (sectors 0-149 read; sure)\n",
       "sectors before 0: read (sectors -40 to -1 of the lead-in read, sector -41 fails; sure)\n"},
      {"the whole lead-in's end", std::make_unique<LeadInDisc>(ThreeTracks(), 1000),
       "track 1's pregap: read (sectors 0-149 read; sure)\n", "sectors before 0: read (sectors -150 to -1 of the lead-in read; sure)\n"},
  };
  for (Case& c : cases) {
    const platform::Result<Album> album = ReadAlbum(*c.disc);
    ASSERT_TRUE(album.ok()) << c.what;
    const std::vector<probe::Finding> found = probe::BeforeTrackOne(*c.disc, *album);
    ASSERT_EQ(found.size(), 2u) << c.what;
    EXPECT_EQ(probe::FindingLine(found[0]), c.pregap) << c.what;
    EXPECT_EQ(probe::FindingLine(found[1]), c.leadIn) << c.what;
  }
}

TEST(DriveProbe, AudioAreaIsTheLongestRunOfAudioTracksInOneSession) {
  struct Case {
    std::string what;
    std::vector<std::uint8_t> controls;  // of tracks at 0, 1000, 3000, 6000; lead-out 8000
    std::vector<std::uint8_t> sessions;
    probe::Area area;
  };
  const Case cases[] = {
      {"all audio", {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 8000}},
      {"a data track first", {4, 0, 0, 0}, {1, 1, 1, 1}, {1000, 8000}},
      {"data in the middle", {0, 0, 4, 0}, {1, 1, 1, 1}, {0, 3000}},
      {"an enhanced CD", {0, 0, 0, 4}, {1, 1, 1, 2}, {0, 6000}},
      {"no audio", {4, 4, 4, 4}, {1, 1, 1, 1}, {0, 0}},
  };
  for (const Case& c : cases) {
    Album album;
    const std::int32_t starts[] = {0, 1000, 3000, 6000, 8000};
    for (std::size_t i = 0; i < 4; ++i) {
      AlbumTrack track;
      track.number = static_cast<int>(i + 1);
      track.start = starts[i];
      track.sectors = static_cast<std::uint32_t>(starts[i + 1] - starts[i]);
      track.audio = (c.controls[i] & 4) == 0;
      track.session = c.sessions[i];
      album.tracks.push_back(track);
    }
    const probe::Area area = probe::AudioArea(album);
    EXPECT_EQ(area.first, c.area.first) << c.what;
    EXPECT_EQ(area.end, c.area.end) << c.what;
  }
}

TEST(DriveProbe, AnImageOrTheBuiltInDiscIsNamedAndHasNoCacheOrPointersToMeasure) {
  const std::unique_ptr<FakeDisc> disc = ThreeTracks();
  const platform::Result<Album> album = ReadAlbum(*disc);
  ASSERT_TRUE(album.ok());
  const std::string text = ProbeText(*disc, *album, false, AccurateRipLookup{}, NoClock);
  EXPECT_EQ(text,
            "the built-in demo disc\n"
            "cache: none (the built-in disc is read from memory or its file, the same bytes every time; sure)\n"
            "C2 pointers: none given (the built-in disc holds none; sure)\n"
            "track 1's pregap: read (sectors 0-149 read; sure)\n"
            "sectors before 0: not read (sector -1 fails: sector not found; sure)\n"
            "read offset: not measured (no AccurateRip response given: --accuraterip FILE or --fetch-accuraterip gives one; sure)\n");
  // Behind the drive model the same disc is measured.
  const std::unique_ptr<disc::Disc> modelled = Modelled(ThreeTracks(), "garble=300,cache=8");
  const std::string measured = ProbeText(*modelled, *album, true, AccurateRipLookup{}, NoClock);
  EXPECT_TRUE(measured.starts_with("the built-in demo disc, behind the drive model\nvarying reads: sector 300 reads differently"))
      << measured;
  EXPECT_NE(measured.find("\ncache: 8 sectors, 18 KiB ("), std::string::npos) << measured;
}

}  // namespace
