// Another pressing's sums recognised at its shift: v2 where frame 450 points, v1 by sliding, and
// a response of another disc at none.
#include "ripper/pressing.h"

#include <gtest/gtest.h>

#include <random>

#include "ripper/offset_finder.h"

namespace {

// 500 sectors, so that frame 450 lies inside the track: it ends at sample 451 * 588 = 265188 of
// 294000.
constexpr std::uint32_t kTrackSamples = 500 * 588;
const platform::AccurateRipWindow kWindow{1, kTrackSamples};

// Noise from a fixed seed, the same on every run. Another seed stands for another disc, as a
// chance match between random words is very unlikely.
std::vector<std::uint32_t> Audio(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint32_t> audio(kTrackSamples + 2 * kMostShift);
  for (std::uint32_t& sample : audio) sample = random();
  return audio;
}

// The entry of the track whose first sample is audio[5880 + shift].
AccurateRipEntry EntryAt(const std::vector<std::uint32_t>& audio, std::int32_t shift, int version, std::uint8_t confidence) {
  const std::size_t at = static_cast<std::size_t>(kMostShift + shift);
  platform::AccurateRipSums sums, frame;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(audio.data() + at);
  platform::UpdateAccurateRip(sums, std::span<const std::uint8_t>(bytes, kTrackSamples * 4), 1, kWindow);
  // The frame is summed as if it were a track of its own, with positions 1 to 588 and not its
  // place in the track. Its sum is a V1 sum whichever version the entry's checksum has.
  platform::UpdateAccurateRip(frame, std::span<const std::uint8_t>(bytes + 450 * 588 * 4, 588 * 4), 1, {1, 588});
  return {confidence, version == 2 ? sums.V2() : sums.V1(), frame.V1()};
}

// Each entry becomes a submission of one track, so the track under test is entry 0 and several
// entries act as several submissions of it.
std::vector<AccurateRipSubmission> Response(std::vector<AccurateRipEntry> entries) {
  std::vector<AccurateRipSubmission> response;
  for (const AccurateRipEntry& entry : entries) response.push_back({{}, {entry}});
  return response;
}

TEST(FindPressing, ATrackOfAPressingShiftedBy12IsAccurateAtThatShift) {
  const std::vector<std::uint32_t> audio = Audio(7);
  struct Case {
    const char* what;
    std::vector<AccurateRipEntry> entries;
    std::optional<PressingMatch> match;
    std::vector<std::int32_t> alsoAt = {};  // shifts other tracks matched at
  };
  // Without a frame 450 sum the v1 entry is still found by sliding, while the v2 entry depends on
  // a shift given in alsoAt.
  AccurateRipEntry v1NoFrame = EntryAt(audio, 12, 1, 4);
  v1NoFrame.frame450 = 0;
  AccurateRipEntry v2NoFrame = EntryAt(audio, 12, 2, 4);
  v2NoFrame.frame450 = 0;
  // In the preferred case v1 has confidence 9 and v2 only 2 + 3 = 5, yet v2 wins, as version is
  // compared first. Of the shifts -40, 0 and 6000 only -40 is tried, and its sums do not match; 0
  // is the drive's own offset and 6000 lies past the margin.
  const Case cases[] = {
      {"v2 at +12", {EntryAt(audio, 12, 2, 6)}, PressingMatch{12, 2, 6}},
      {"v1 at -12", {EntryAt(audio, -12, 1, 3)}, PressingMatch{-12, 1, 3}},
      {"v1 slid, no frame 450", {v1NoFrame}, PressingMatch{12, 1, 4}},
      {"v2 preferred, confidences summed", {EntryAt(audio, 12, 1, 9), EntryAt(audio, 12, 2, 2), EntryAt(audio, 12, 2, 3)},
       PressingMatch{12, 2, 5}},
      {"at the far end", {EntryAt(audio, 5880, 2, 1)}, PressingMatch{5880, 2, 1}},
      {"the drive's own offset is no pressing", {EntryAt(audio, 0, 2, 5)}, std::nullopt},
      {"confidence 0", {EntryAt(audio, 12, 2, 0)}, std::nullopt},
      {"v2 with no frame 450 to point at it", {v2NoFrame}, std::nullopt},
      {"v2 with no frame 450, where another track matched", {v2NoFrame}, PressingMatch{12, 2, 4}, {-40, 12}},
      {"v2 with no frame 450, another track elsewhere", {v2NoFrame}, std::nullopt, {-40, 0, 6000}},
      {"another disc", {EntryAt(Audio(8), 12, 2, 5), EntryAt(Audio(9), -40, 1, 5)}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<PressingMatch> found = FindPressing(audio, kWindow, Response(c.entries), 0, c.alsoAt);
    // An assertion that stops the test, because the lines below read both values; cases that
    // expect no match end at the next line.
    ASSERT_EQ(found.has_value(), c.match.has_value()) << c.what;
    if (!found) continue;
    EXPECT_EQ(found->shift, c.match->shift) << c.what;
    EXPECT_EQ(found->version, c.match->version) << c.what;
    EXPECT_EQ(found->confidence, c.match->confidence) << c.what;
  }
  // The entry would match at +12, but its submission has no track at index 1, so it is passed over
  // and no entries remain.
  EXPECT_FALSE(FindPressing(audio, kWindow, Response({EntryAt(audio, 12, 2, 6)}), 1)) << "another track's entry";
}

}  // namespace
