// The slid sums against sums computed outright, and a drive's offset found from a disc made here
// and a response made from its true audio.
#include "ripper/offset_finder.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr std::uint32_t kTrackSamples = 500 * 588;
constexpr std::size_t kTracks = 3;

// The disc's audio: three tracks of noise, 5880 samples of more noise before and after.
std::vector<std::uint32_t> Disc(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint32_t> audio(kTracks * kTrackSamples + 2 * kMostShift);
  for (std::uint32_t& sample : audio) sample = random();
  return audio;
}

// The sums outright, as the platform computes them, of the track whose first sample is audio[at].
platform::AccurateRipSums Outright(const std::vector<std::uint32_t>& audio, std::size_t at, std::uint32_t length,
                                   platform::AccurateRipWindow window) {
  platform::AccurateRipSums sums;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(audio.data() + at);
  platform::UpdateAccurateRip(sums, std::span<const std::uint8_t>(bytes, length * 4u), 1, window);
  return sums;
}

platform::AccurateRipWindow WindowOf(std::size_t track) {
  return platform::AccurateRipWindowOf(kTrackSamples, track == 0, track + 1 == kTracks);
}

// A response of one submission from `audio`'s tracks, its tracks shifted by `pressing` samples.
std::vector<AccurateRipSubmission> ResponseOf(const std::vector<std::uint32_t>& audio, std::int32_t pressing = 0) {
  AccurateRipSubmission submission;
  for (std::size_t t = 0; t < kTracks; ++t) {
    const std::size_t start = kMostShift + t * kTrackSamples + pressing;
    const std::uint32_t sum = Outright(audio, start, kTrackSamples, WindowOf(t)).V1();
    const std::uint32_t frame = Outright(audio, start + 450 * 588, 588, {1, 588}).V1();
    submission.tracks.push_back({9, sum, frame});
  }
  return {submission};
}

// The slid sums of the audio as a drive with read offset `offset` reads it (its sample p the
// disc's p - offset: a positive offset reads early), with the margins.
std::vector<SlidTrack> ReadAt(const std::vector<std::uint32_t>& disc, std::int32_t offset) {
  std::vector<std::uint32_t> read(disc.size() + 2 * kMostShift, 0);
  for (std::size_t p = 0; p < read.size(); ++p) {
    const std::int64_t from = static_cast<std::int64_t>(p) - kMostShift - offset;
    if (from >= 0 && from < static_cast<std::int64_t>(disc.size())) read[p] = disc[static_cast<std::size_t>(from)];
  }
  std::vector<SlidTrack> tracks;
  for (std::size_t t = 0; t < kTracks; ++t) {
    // The track's samples and 5880 each side, as read: track t starts at the read's
    // 2 x 5880 + t x kTrackSamples when the offset is 0.
    const std::span<const std::uint32_t> margins(read.data() + kMostShift + t * kTrackSamples,
                                                 kTrackSamples + 2 * kMostShift);
    tracks.push_back({t, SlidV1Sums(margins, WindowOf(t)), SlidFrame450Sums(margins)});
  }
  return tracks;
}

TEST(SlidSums, EqualTheSumsComputedOutrightAtEveryShiftTried) {
  const std::vector<std::uint32_t> audio = Disc(1);
  const std::span<const std::uint32_t> track(audio.data(), kTrackSamples + 2 * kMostShift);
  for (const platform::AccurateRipWindow window : {WindowOf(0), WindowOf(1), WindowOf(2), platform::AccurateRipWindow{1, 1}}) {
    const std::vector<std::uint32_t> sums = SlidV1Sums(track, window);
    const std::vector<std::uint32_t> frames = SlidFrame450Sums(track);
    ASSERT_EQ(sums.size(), kShifts);
    ASSERT_EQ(frames.size(), kShifts);
    for (const std::int32_t shift : {-5880, -5879, -1164, -1, 0, 1, 12, 667, 5879, 5880}) {
      const std::size_t at = static_cast<std::size_t>(kMostShift + shift);
      EXPECT_EQ(sums[at], Outright(audio, at, kTrackSamples, window).V1()) << shift << " " << window.first;
      EXPECT_EQ(frames[at], Outright(audio, at + 450 * 588, 588, {1, 588}).V1()) << shift;
    }
  }
  // A track too short for frame 450 has no such sums.
  EXPECT_TRUE(SlidFrame450Sums(std::span<const std::uint32_t>(audio.data(), 450 * 588 + 2 * kMostShift)).empty());
}

TEST(AgreeingShifts, FindTheDrivesOffsetExactlyOnEveryTrack) {
  const std::vector<std::uint32_t> disc = Disc(2);
  const std::vector<AccurateRipSubmission> response = ResponseOf(disc);
  for (const std::int32_t offset : {-1164, -667, -48, 0, 6, 48, 667, 1776}) {
    const auto found = AgreeingShifts(ReadAt(disc, offset), response);
    ASSERT_EQ(found.size(), 1u) << offset;
    EXPECT_EQ(found.begin()->first, offset);
    EXPECT_EQ(found.begin()->second, (std::set<std::size_t>{0, 1, 2})) << offset;
  }
}

TEST(AgreeingShifts, APressingShiftedAgainstTheResponseIsFoundAtItsShiftAndAnotherDiscAtNone) {
  const std::vector<std::uint32_t> disc = Disc(3);
  // The response's pressing has its tracks 12 samples later: read at offset 6, they agree at 6 - 12.
  const auto pressed = AgreeingShifts(ReadAt(disc, 6), ResponseOf(disc, 12));
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed.begin()->first, 6 + 12);
  EXPECT_TRUE(AgreeingShifts(ReadAt(disc, 6), ResponseOf(Disc(4))).empty());
  // Entries of confidence 0 and one agreeing track are no offset.
  std::vector<AccurateRipSubmission> unconfirmed = ResponseOf(disc);
  for (AccurateRipEntry& entry : unconfirmed[0].tracks) entry.confidence = 0;
  EXPECT_TRUE(AgreeingShifts(ReadAt(disc, 0), unconfirmed).empty());
  std::vector<AccurateRipSubmission> one = ResponseOf(disc);
  one[0].tracks.resize(1);
  EXPECT_TRUE(AgreeingShifts(ReadAt(disc, 0), one).empty());
  EXPECT_EQ(AgreeingShifts(ReadAt(disc, 0), one, 1).size(), 1u);
}

}  // namespace
