// The sheet and playlist texts: text from a disc cannot break a line or a quoted field, ISRCs
// that are not 12 letters and digits are left out, and the mark is what a later run knows.
#include <gtest/gtest.h>

#include "ripper/playlists.h"

namespace {

Album OneTrack(disc::TrackText text) {
  Album album;
  album.catalog = "0761234567890";
  album.title = "An \"odd\"\nalbum";
  album.tracks.push_back(AlbumTrack{4, 0, 750, true, 0, -1, std::move(text), "TRACK04.wav"});
  return album;
}

TEST(FieldText, DiscTextBecomesOneSafeQuotedField) {
  const struct {
    const char* text;
    const char* field;
  } cases[] = {
      {"Plain", "Plain"},
      {"  blanks around\t", "blanks around"},
      {"say \"hi\"", "say 'hi'"},
      {"two\nlines\r\nFILE \"x\" WAVE", "two lines  FILE 'x' WAVE"},
      {"\x01\x7f", ""},
      {"Über café", "Über café"},
  };
  for (const auto& c : cases) EXPECT_EQ(FieldText(c.text), c.field) << c.text;
}

TEST(CueSheetText, HoldsTheMarkCatalogTextAndOnlyAWellFormedIsrc) {
  for (const auto& [isrc, kept] : {std::pair{"GBAYE0000351", true}, {"GBAYE00003", false}, {"GB-AYE000035", false}}) {
    const Album album = OneTrack({"So\"ft\n", "", isrc});
    const std::string sheet = CueSheetText(album, {0});
    EXPECT_TRUE(IsOwnCueSheet(sheet));
    EXPECT_EQ(sheet, std::string("REM COMMENT \"sondrift-disc\"\nCATALOG 0761234567890\nTITLE \"An 'odd' album\"\n"
                                 "FILE \"TRACK04.wav\" WAVE\n  TRACK 04 AUDIO\n    TITLE \"So'ft\"\n") +
                         (kept ? "    ISRC " + std::string(isrc) + "\n" : "") + "    INDEX 01 00:00:00\n");
    EXPECT_EQ(FilesOfCueSheet(sheet), std::vector<std::string>{"TRACK04.wav"});
  }
  EXPECT_FALSE(IsOwnCueSheet("FILE \"TRACK04.wav\" WAVE\nREM COMMENT \"sondrift-disc\"\n"));
}

TEST(PlaylistText, NamesPerformerAndTitleOrTheTrackNumber) {
  Album album = OneTrack({"Soft", "", ""});
  album.performer = "Band";
  EXPECT_EQ(PlaylistText(album, {0}), "#EXTM3U\n# sondrift-disc\n#EXTINF:10,Band - Soft\nTRACK04.wav\n");
  album.performer.clear();
  album.tracks[0].text.title.clear();
  EXPECT_EQ(PlaylistText(album, {0}), "#EXTM3U\n# sondrift-disc\n#EXTINF:10,Track 04\nTRACK04.wav\n");
  EXPECT_TRUE(IsOwnPlaylist(PlaylistText(album, {})));
  EXPECT_FALSE(IsOwnPlaylist("#EXTM3U\nsong.wav\n"));
}

}  // namespace
