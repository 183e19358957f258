// The image's names, the discs it refuses, its CUESHEET block and sheet: where each track lies
// in the image (track 1's pregap from sector 0, INDEX 00 only where the disc has one), on the
// sector grid.
#include <gtest/gtest.h>

#include "ripper/image_files.h"
#include "ripper/playlists.h"

namespace {

AlbumTrack Track(int number, std::int32_t start, std::uint32_t sectors, std::int32_t pregap = -1, bool audio = true) {
  AlbumTrack track;
  track.number = number;
  track.start = start;
  track.sectors = sectors;
  track.pregapStart = pregap;
  track.audio = audio;
  track.control = audio ? 0 : 4;
  return track;
}

TEST(ImageFiles, AnImageIsNamedFromTheAlbumsFieldsAlone) {
  const struct {
    const char* pattern;
    const char* error;  // "" for none
  } cases[] = {
      {"disc", ""},
      {"%A - %a", ""},
      {"100%%", ""},
      {"%n", "the image is no track: %n names none"},
      {"%a %t", "the image is no track: %t names none"},
      {"%p", "the image is no track: %p names none"},
      {"%x", "a '%' before 'x' (%a, %A, %%)"},
      {"end%", "a '%' before the end (%a, %A, %%)"},
      {"", "an empty template"},
  };
  for (const auto& c : cases) EXPECT_EQ(ImageNameError(c.pattern).value_or(""), c.error) << c.pattern;
  Album album;
  album.title = "Blue/Green";
  album.performer = "Ana";
  album.tracks = {Track(1, 0, 300), Track(2, 300, 200)};
  NameImageFiles(album, "%A - %a");
  for (const AlbumTrack& track : album.tracks) {
    EXPECT_EQ(track.fileName, "Ana - Blue_Green.flac");
    EXPECT_EQ(track.copyName, track.fileName);
    EXPECT_FALSE(track.keepWav);
  }
}

TEST(ImageFiles, ADiscWhoseAudioIsNotOneRunFromTrackOneIsRefused) {
  const struct {
    const char* what;
    std::vector<AlbumTrack> tracks;
    const char* refusal;  // "" for none
  } cases[] = {
      {"audio tracks", {Track(1, 0, 300), Track(2, 300, 200)}, ""},
      {"audio then data", {Track(1, 0, 300), Track(2, 11700, 500, -1, false)}, ""},
      {"data first", {Track(1, 0, 300, -1, false), Track(2, 300, 200)}, "track 1 of this disc is no audio track"},
      {"data between", {Track(1, 0, 300), Track(2, 300, 200, -1, false), Track(3, 500, 100)}, "data track 02 lies between"},
      {"a gap", {Track(1, 0, 300), Track(2, 11700, 200)}, "track 02 does not follow track 01"},
      {"no track 1", {Track(4, 0, 300), Track(5, 300, 200)}, "track 1 of this disc is no audio track"},
  };
  for (const auto& c : cases) {
    Album album;
    album.tracks = c.tracks;
    const std::string refusal = ImageRefusal(album).value_or("");
    if (*c.refusal)
      EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.what << ": " << refusal;
    else
      EXPECT_EQ(refusal, "") << c.what;
  }
}

// Track 1 starts at sector 150 (its pregap from 0), track 2 has no pregap, track 3 one of 33
// sectors, track 4 a pregap the disc tells before track 3's start (none of its own); then data.
Album PregapDisc() {
  Album album;
  album.catalog = "0761234567890";
  // Track 2 runs 450..683, track 3's pregap 650..683 at its end.
  album.tracks = {Track(1, 150, 300), Track(2, 450, 233), Track(3, 683, 100, 650), Track(4, 783, 17, 600),
                  Track(5, 12000, 500, -1, false)};
  album.tracks[1].text.isrc = "USABC1234567";
  album.tracks[1].control = 0x01;
  album.tracks[2].text.isrc = "short";
  NameImageFiles(album, "disc");
  return album;
}

TEST(ImageFiles, TheCueSheetBlockPutsEachTrackWhereTheImageHoldsIt) {
  const Album album = PregapDisc();
  const files::FlacCueSheet sheet = ImageCueSheet(album);
  EXPECT_EQ(sheet.catalog, "0761234567890");
  EXPECT_EQ(sheet.leadOut, 800u * 588);
  ASSERT_EQ(sheet.tracks.size(), 4u);
  const struct {
    std::uint64_t offset;
    std::vector<std::pair<std::uint64_t, unsigned>> indices;
    const char* isrc;
    bool preEmphasis;
  } expected[] = {
      {0, {{0, 0}, {150 * 588, 1}}, "", false},
      {450 * 588, {{0, 1}}, "USABC1234567", true},
      {650 * 588, {{0, 0}, {33 * 588, 1}}, "", false},  // an ISRC that is none is left out
      {783 * 588, {{0, 1}}, "", false},                 // a pregap before the track before is none
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const files::FlacCueTrack& t = sheet.tracks[i];
    EXPECT_EQ(t.number, i + 1);
    EXPECT_EQ(t.offset, expected[i].offset) << i;
    EXPECT_EQ(t.isrc, expected[i].isrc) << i;
    EXPECT_EQ(t.preEmphasis, expected[i].preEmphasis) << i;
    ASSERT_EQ(t.indices.size(), expected[i].indices.size()) << i;
    for (std::size_t k = 0; k < t.indices.size(); ++k) {
      EXPECT_EQ(t.indices[k].offset, expected[i].indices[k].first) << i;
      EXPECT_EQ(t.indices[k].number, expected[i].indices[k].second) << i;
    }
  }
  // The sheet beside it: the same places, in the image's time.
  EXPECT_EQ(ImageCueSheetText(album, false),
            "REM COMMENT \"sondrift-disc\"\n"
            "CATALOG 0761234567890\n"
            "FILE \"disc.flac\" WAVE\n"
            "  TRACK 01 AUDIO\n"
            "    INDEX 00 00:00:00\n"
            "    INDEX 01 00:02:00\n"
            "  TRACK 02 AUDIO\n"
            "    FLAGS PRE\n"
            "    ISRC USABC1234567\n"
            "    INDEX 01 00:06:00\n"
            "  TRACK 03 AUDIO\n"
            "    INDEX 00 00:08:50\n"
            "    INDEX 01 00:09:08\n"
            "  TRACK 04 AUDIO\n"
            "    INDEX 01 00:10:33\n");
  EXPECT_NE(ImageCueSheetText(album, true).find("FILE \"disc.flac\" WAVE\n  REM INCOMPLETE"), std::string::npos);
  EXPECT_EQ(ImagePlaylistText(album, true), "#EXTM3U\n# sondrift-disc\n");
  EXPECT_EQ(ImagePlaylistText(album, false), "#EXTM3U\n# sondrift-disc\n#EXTINF:11,Disc\ndisc.flac\n");
}

}  // namespace
