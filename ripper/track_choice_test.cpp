// TRACKS words: which words they are, the tracks they list, and the tracks a disc lacks.
#include "ripper/track_choice.h"

#include <gtest/gtest.h>

namespace {

// "12-", "," and "-" count as lists although ParseTrackList refuses them: a mistyped list then
// gets a reason about tracks instead of being taken for a disc's path.
TEST(TrackChoice, AWordOfDigitsCommasAndDashesOnlyIsATrackList) {
  for (const char* word : {"3", "1,4-6", "12-", ",", "-"}) EXPECT_TRUE(IsTrackListWord(word)) << word;
  for (const char* word : {"", "disc.cue", "3.cue", "/dev/sr0", "t3", "1 2"}) EXPECT_FALSE(IsTrackListWord(word)) << word;
}

// "6-6,2,2" shows that a range may hold a single track and that repeats merge into {2, 6}.
TEST(TrackChoice, ListsGiveTheirTracksAndMalformedOnesAreRefused) {
  const struct {
    const char* word;
    std::set<int> tracks;
  } good[] = {{"3", {3}}, {"1,4-6", {1, 4, 5, 6}}, {"6-6,2,2", {2, 6}}, {"99", {99}}, {"07", {7}}};
  for (const auto& c : good) {
    const platform::Result<std::set<int>> parsed = ParseTrackList(c.word);
    ASSERT_TRUE(parsed.ok()) << c.word << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.tracks) << c.word;
  }
  for (const char* word : {"0", "100", "5-3", "1,,2", ",1", "1,", "-", "1-", "-2", "1-2-3", "007"}) {
    const platform::Result<std::set<int>> parsed = ParseTrackList(word);
    ASSERT_FALSE(parsed.ok()) << word;
    // The reason quotes the whole word, not just the bad item.
    EXPECT_EQ(parsed.error(), std::string("not a list of tracks (such as 3 or 1,4-6; tracks 1 to 99): ") + word);
  }
}

TEST(TrackChoice, TracksTheDiscLacksOrCannotRipAreNamed) {
  Album album;
  // Tracks 1 to 4, of which only track 3 is data.
  for (int n = 1; n <= 4; ++n) album.tracks.push_back(AlbumTrack{n, 0, 0, n != 3, 0, -1, {}, ""});
  EXPECT_TRUE(CheckTrackChoice(album, {1, 2, 4}).ok());
  // Track 2 passes, so the reason names 5.
  EXPECT_EQ(CheckTrackChoice(album, {2, 5}).error(), "track 5: the disc has no such track (it has tracks 1 to 4)");
  EXPECT_EQ(CheckTrackChoice(album, {3}).error(), "track 3: it is a data track, which sondrift-disc does not rip");
}

}  // namespace
