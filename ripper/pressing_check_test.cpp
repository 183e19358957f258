// A ripped track that misses at the drive's offset, read again with its margins and matched at
// another pressing's offset; a response of other audio, a rip whose audio is not the disc's and a
// read that fails change nothing. The response is made here from the disc's bytes with sum code
// of the test's own.
#include "ripper/pressing_check.h"

#include <gtest/gtest.h>

#include "platform/disc/testing/fake_disc.h"

namespace {

constexpr std::int32_t kTrackSectors = 600;  // past frame 450
constexpr std::int32_t kLeadOut = 3 * kTrackSectors;

Album ThreeTracks() {
  Album album;
  for (int t = 0; t < 3; ++t) {
    AlbumTrack track;
    track.number = t + 1;
    track.start = t * kTrackSectors;
    track.sectors = kTrackSectors;
    album.tracks.push_back(track);
  }
  album.leadOut = kLeadOut;
  return album;
}

// Sample `i` of the disc's stream (silence outside it); `salt` makes the audio of another disc.
std::uint32_t Sample(std::int64_t i, std::uint32_t salt = 0) {
  if (i < 0 || i >= std::int64_t{kLeadOut} * 588) return 0;
  const auto sector = static_cast<std::int32_t>(i / 588);
  const auto at = static_cast<std::uint32_t>(i % 588) * 4;
  std::uint32_t word = 0;
  for (std::uint32_t b = 0; b < 4; ++b) word |= std::uint32_t{disc::testing::FakeSectorByte(sector, at + b)} << (8 * b);
  return word ^ salt;
}

struct Sums {
  std::uint32_t v1 = 0, v2 = 0, frame450 = 0;
};

// The sums of track `t` of a pressing whose audio starts `shift` samples later than this disc's:
// v1 the products' low halves, v2 with their high halves added, from position 2940 in the first
// track and to 2940 before the end in the last.
Sums SumsOf(int t, std::int32_t shift, std::uint32_t salt = 0) {
  const std::int64_t first = std::int64_t{t} * kTrackSectors * 588 + shift;
  const std::uint32_t samples = kTrackSectors * 588;
  const std::uint32_t from = t == 0 ? 2940 : 1, to = t == 2 ? samples - 2940 : samples;
  Sums sums;
  for (std::uint32_t p = from; p <= to; ++p) {
    const std::uint64_t product = std::uint64_t{Sample(first + p - 1, salt)} * p;
    sums.v1 += static_cast<std::uint32_t>(product);
    sums.v2 += static_cast<std::uint32_t>(product) + static_cast<std::uint32_t>(product >> 32);
  }
  for (std::uint32_t p = 1; p <= 588; ++p) sums.frame450 += Sample(first + 450 * 588 + p - 1, salt) * p;
  return sums;
}

// A response of one submission holding `entry` for track `t` (the other tracks at confidence 0).
AccurateRipLookup ResponseWith(int t, AccurateRipEntry entry) {
  AccurateRipSubmission submission;
  submission.tracks.resize(3);
  submission.tracks[static_cast<std::size_t>(t)] = entry;
  return {AccurateRipLookup::State::kHave, {submission}, "test"};
}

TEST(CheckPressing, ATrackMissingAtTheDrivesOffsetIsAccurateAtItsPressingsOffsetOnly) {
  using Kind = AccurateRipVerdict::Kind;
  const AccurateRipVerdict missed{Kind::kNotAccurate};
  const auto entry = [](int t, std::int32_t shift, int version, std::uint8_t confidence, std::uint32_t salt = 0) {
    const Sums s = SumsOf(t, shift, salt);
    return AccurateRipEntry{confidence, version == 2 ? s.v2 : s.v1, s.frame450};
  };
  const auto ripped = [](int t) {
    const Sums s = SumsOf(t, 0);
    return console::AccurateRipSums{s.v1, s.v2};
  };
  struct Case {
    const char* what;
    int track;
    AccurateRipLookup lookup;
    console::AccurateRipSums sums;
    AccurateRipVerdict verdict;  // CheckTrack's
    bool opens, readable;
    AccurateRipVerdict expected;
  };
  const Case cases[] = {
      {"+12, v2", 1, ResponseWith(1, entry(1, 12, 2, 5)), ripped(1), missed, true, true, {Kind::kAccurate, 2, 5, 12}},
      {"-12, v1", 1, ResponseWith(1, entry(1, -12, 1, 3)), ripped(1), missed, true, true, {Kind::kAccurate, 1, 3, -12}},
      {"the first track, its margin before the disc silence", 0, ResponseWith(0, entry(0, -12, 2, 4)), ripped(0), missed,
       true, true, {Kind::kAccurate, 2, 4, -12}},
      {"the last track, its margin past the lead-out silence", 2, ResponseWith(2, entry(2, 5880, 2, 2)), ripped(2), missed,
       true, true, {Kind::kAccurate, 2, 2, 5880}},
      {"other audio at +12", 1, ResponseWith(1, entry(1, 12, 2, 5, 0x5a5a5a5a)), ripped(1), missed, true, true, missed},
      {"past the shifts tried", 1, ResponseWith(1, entry(1, 5881, 2, 5)), ripped(1), missed, true, true, missed},
      {"the rip's audio is not the disc's", 1, ResponseWith(1, entry(1, 12, 2, 5)), {1, 2}, missed, true, true, missed},
      {"the disc cannot be opened", 1, ResponseWith(1, entry(1, 12, 2, 5)), ripped(1), missed, false, true, missed},
      {"a sector of the track does not read", 1, ResponseWith(1, entry(1, 12, 2, 5)), ripped(1), missed, true, false, missed},
      {"accurate already: no pressing", 1, ResponseWith(1, entry(1, 12, 2, 5)), ripped(1), {Kind::kAccurate, 1, 7}, false,
       true, {Kind::kAccurate, 1, 7, 0}},
      {"not in the database", 1, ResponseWith(1, entry(1, 12, 2, 0)), ripped(1), {Kind::kNotInDatabase}, false, true,
       {Kind::kNotInDatabase}},
  };
  const Album album = ThreeTracks();
  for (const Case& c : cases) {
    bool opened = false;
    const PressingDisc open = [&]() -> platform::Result<std::unique_ptr<disc::Disc>> {
      opened = true;
      if (!c.opens) return platform::Failure{"no disc"};
      std::unique_ptr<disc::testing::FakeDisc> fake = disc::testing::FakeDisc::WithTracks({0, 600, 1200}, kLeadOut);
      if (!c.readable)
        fake->failRead = [](std::int32_t first, std::uint32_t count) {
          return first <= 900 && 900 < first + static_cast<std::int32_t>(count) ? disc::DriveStatus(disc::DriveError::kReadFault)
                                                                               : disc::DriveStatus::Ok();
        };
      return std::unique_ptr<disc::Disc>(std::move(fake));
    };
    const AccurateRipVerdict got =
        CheckPressing(open, album, static_cast<std::size_t>(c.track), c.lookup, c.sums, c.verdict);
    EXPECT_EQ(DescribeVerdict(got), DescribeVerdict(c.expected)) << c.what;
    EXPECT_EQ(got.pressing, c.expected.pressing) << c.what;
    EXPECT_EQ(opened, c.verdict.kind == Kind::kNotAccurate) << c.what << ": the disc is read again only for a miss";
  }
}

TEST(DiscPressing, IsTheOneShiftEveryTrackIsAccurateAtOtherThanTheDrivesOwn) {
  using Kind = AccurateRipVerdict::Kind;
  const AccurateRipVerdict at12{Kind::kAccurate, 2, 5, 12}, atMinus12{Kind::kAccurate, 1, 2, -12}, at0{Kind::kAccurate, 2, 9};
  const struct {
    const char* what;
    std::vector<AccurateRipVerdict> verdicts;
    std::optional<std::int32_t> pressing;
  } cases[] = {
      {"every track at +12", {at12, at12, at12}, 12},
      {"every track at -12", {atMinus12, atMinus12}, -12},
      {"one track at 0", {at12, at0, at12}, std::nullopt},
      {"two shifts", {at12, atMinus12}, std::nullopt},
      {"one track not accurate", {at12, {Kind::kNotAccurate}}, std::nullopt},
      {"every track at the drive's offset", {at0, at0}, std::nullopt},
      {"no tracks", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DiscPressing(c.verdicts), c.pressing) << c.what;
  EXPECT_EQ(DescribeVerdict(at12), "accurate at pressing offset +12 (v2, confidence 5)");
  EXPECT_EQ(DescribeVerdict(atMinus12), "accurate at pressing offset -12 (v1, confidence 2)");
  EXPECT_EQ(DiscPressingText(-12),
            "every track accurate at pressing offset -12: another pressing of the disc, or a read offset 12 samples off");
}

}  // namespace
