// The disc a rip began with against the one in the drive now: each difference that tells
// another disc, and none for the same.
#include "ripper/disc_identity.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Tracks start at 0, 300 and 600 and run 300 sectors each, up to the lead-out at 900; the cases
// below change these numbers. The braces fill AlbumTrack in the order of its fields, so a field
// inserted among them shifts the values, and session keeps its default of 1.
Album ThreeTracks() {
  Album album;
  album.catalog = "0761234567890";
  album.leadOut = 900;
  for (int n = 1; n <= 3; ++n) album.tracks.push_back(AlbumTrack{n, (n - 1) * 300, 300, true, 0, -1, {}, ""});
  return album;
}

TEST(SameDisc, EveryDifferenceOfTheTableOfContentsOrCatalogTellsAnotherDisc) {
  EXPECT_TRUE(SameDisc(ThreeTracks(), ThreeTracks()).ok());
  Album titled = ThreeTracks();
  titled.title = "text is no part of the identity";
  EXPECT_TRUE(SameDisc(ThreeTracks(), titled).ok());
  // The reason holds only the bracketed end of the message; the start they share is added in the
  // comparison.
  const struct {
    const char* what;
    std::function<void(Album&)> change;
    const char* reason;
  } cases[] = {
      {"a track more", [](Album& a) { a.tracks.push_back(AlbumTrack{4, 900, 10, true, 0, -1, {}, ""}); }, "(4 tracks, not 3)"},
      {"a start", [](Album& a) { a.tracks[1].start = 301; }, "(its track 02 differs)"},
      {"a control nibble", [](Album& a) { a.tracks[2].control = 4; }, "(its track 03 differs)"},
      {"the lead-out", [](Album& a) { a.leadOut = 901; }, "(its lead-out differs)"},
      {"the catalog", [](Album& a) { a.catalog.clear(); }, "(its catalog number differs)"},
  };
  for (const auto& c : cases) {
    // A fresh album for each case, so that one difference alone decides the reason.
    Album now = ThreeTracks();
    c.change(now);
    const platform::Status same = SameDisc(ThreeTracks(), now);
    ASSERT_FALSE(same.ok()) << c.what;
    EXPECT_EQ(same.error(), std::string("the drive holds another disc than the one this rip began with ") + c.reason)
        << c.what;
  }
}

}  // namespace
