// A disc's CD-TEXT and ISRCs through libcdio: each track's text under the disc's own track
// number (also for a sheet whose tracks libcdio numbers from 1), passed on by the drive model.
#include "platform/disc/libcdio/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/disc/disc_factory.h"
#include "tests/support/scratch_folder.h"
#include "tests/test_disc.h"

namespace disc {

// For the messages of failed comparisons.
void PrintTo(const TrackText& t, std::ostream* os) {
  *os << "{" << t.title << " | " << t.performer << " | " << t.isrc << "}";
}

namespace {

namespace fs = std::filesystem;

// Each test writes its sheets into the fixture's scratch folder and opens them by path, so the
// text goes through the same route as in the program.
class LibcdioTextTest : public ::testing::Test {
 protected:

  // A generated two-track disc whose sheet numbers its tracks from `first` and carries text.
  std::string TextSheet(int first) {
    // Two tracks of 300 sectors without pregaps; only disc.bin is used from here, since text.cue
    // below describes the same data with text added.
    test_disc::WriteImage({{{300, 0}, {300, 0}}, "", {}, 1}, (dir_ / "disc.cue").string());
    // Track numbers take two digits in a sheet: 4 becomes "04", 10 stays "10".
    const auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    // The temporary stream closes at the end of this statement, so the sheet is complete on disk
    // before its path is returned. Track two's index 00:04:00 is 4 * 75 = 300 sectors, where the
    // generator's second track starts.
    std::ofstream(dir_ / "text.cue") << "TITLE \"Album\"\nPERFORMER \"Band\"\nFILE \"disc.bin\" BINARY\n"
                                     << "  TRACK " << two(first) << " AUDIO\n    TITLE \"One\"\n"
                                     << "    ISRC USRC17607839\n    INDEX 01 00:00:00\n"
                                     << "  TRACK " << two(first + 1) << " AUDIO\n    PERFORMER \"Guest\"\n"
                                     << "    INDEX 01 00:04:00\n";
    return (dir_ / "text.cue").string();
  }

  const sondrift_tests::ScratchFolder dir_{"sondrift-cdtext"};
};

TEST_F(LibcdioTextTest, EachTrackHasItsOwnTextUnderTheDiscsNumbers) {
  // Starting at 4 gives tracks 04 and 05, the case where libcdio's numbers differ from the disc's.
  for (int first : {1, 4}) {
    platform::Result<std::unique_ptr<Disc>> disc = OpenDiscPath(TextSheet(first));
    ASSERT_TRUE(disc.ok()) << disc.error();
    TableOfContents toc;
    ASSERT_TRUE((*disc)->ReadToc(toc).ok());
    EXPECT_EQ(toc.firstTrack, first);
    const DiscText text = (*disc)->ReadText();
    EXPECT_EQ(text.title, "Album") << first;
    EXPECT_EQ(text.performer, "Band") << first;
    ASSERT_EQ(text.tracks.size(), 2u) << first;
    // The entries are indexed from 0 whatever the first track number is. A field the sheet leaves
    // out stays empty: track one does not inherit the album's "Band", nor track two its title.
    EXPECT_EQ(text.tracks[0], (TrackText{"One", "", "USRC17607839"})) << first;
    EXPECT_EQ(text.tracks[1], (TrackText{"", "Guest", ""})) << first;
  }
}

TEST_F(LibcdioTextTest, TheDriveModelPassesTheTextOnAndOtherDiscsHaveNone) {
  platform::Result<std::unique_ptr<Disc>> image = OpenDiscPath(TextSheet(1));
  ASSERT_TRUE(image.ok()) << image.error();
  // The model takes over the image, so `image` holds no usable disc after this.
  platform::Result<std::unique_ptr<Disc>> disc = WrapInDriveModel(std::move(image).value(), "jitter=40");
  ASSERT_TRUE(disc.ok()) << disc.error();
  EXPECT_EQ((*disc)->ReadText().tracks.at(0).title, "One");
  test_disc::WriteImage({{{300, 0}}, "", {}, 1}, (dir_ / "plain.cue").string());
  platform::Result<std::unique_ptr<Disc>> plain = OpenDiscPath((dir_ / "plain.cue").string());
  ASSERT_TRUE(plain.ok()) << plain.error();
  const DiscText none = (*plain)->ReadText();
  EXPECT_EQ(none.title, "");
  // A disc without text still gets one entry for its track, with empty fields, so readers can
  // index by track.
  ASSERT_EQ(none.tracks.size(), 1u);
  EXPECT_EQ(none.tracks[0], TrackText{});
}

TEST_F(LibcdioTextTest, ThePublicCddaSheetCarriesTitleAndPerformer) {
  const fs::path image = fs::path(SONDRIFT_TESTDATA) / "libcdio" / "cdda.cue";
  // The public images are optional; without them the test is skipped, not failed.
  if (!fs::exists(image)) GTEST_SKIP() << "no public test images";
  platform::Result<std::unique_ptr<Disc>> disc = OpenDiscPath(image.string());
  ASSERT_TRUE(disc.ok()) << disc.error();
  const DiscText text = (*disc)->ReadText();
  EXPECT_EQ(text.title, "Join us now we have the software");
  EXPECT_EQ(text.performer, "Richard Stallman");
  ASSERT_EQ(text.tracks.size(), 1u);
  EXPECT_EQ(text.tracks[0], (TrackText{"Soft", "Richard S", ""}));
}

}  // namespace
}  // namespace disc
