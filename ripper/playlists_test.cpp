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
      // C1 controls: as code points (C2 80 to C2 9F) and as bytes outside UTF-8.
      {"a\xc2\x85" "b\xc2\x9f" "c\xc2\xa0" "d", "a b c\xc2\xa0" "d"},
      {"next\x85line\x9b" "2J", "next line 2J"},
      {"\x80\x9f", ""},
      // A C1 byte after a lead byte that does not complete a sequence is a control all the same.
      {"\xc3\x85\xc3x\x85", "\xc3\x85\xc3x"},
      // Inside a sequence 80h to 9Fh are its continuation bytes (U+2085), not controls.
      {"\xe2\x82\x85 cut \xe2\x85", "\xe2\x82\x85 cut \xe2"},
      // Overlong forms and surrogates are not UTF-8: their C1 bytes go.
      {"\xc0\x85|\xed\xa0\x80|\xe0\x9f\xbf", "\xc0 |\xed\xa0 |\xe0 \xbf"},
      // Latin-1 letters that are not UTF-8 stay, and four-byte sequences are kept whole.
      {"caf\xe9 \xf0\x9f\x8e\xb5", "caf\xe9 \xf0\x9f\x8e\xb5"},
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
