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
                                 "FILE \"TRACK04.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"So'ft\"\n") +
                         (kept ? "    ISRC " + std::string(isrc) + "\n" : "") + "    INDEX 01 00:00:00\n");
    EXPECT_EQ(FilesOfCueSheet(sheet), std::vector<std::string>{"TRACK04.wav"});
  }
  EXPECT_FALSE(IsOwnCueSheet("FILE \"TRACK04.wav\" WAVE\nREM COMMENT \"sondrift-disc\"\n"));
}

// Disc tracks 1 to 5: track 2 with a pregap and pre-emphasis, 3 a data track, 5 with a pregap
// and copy permission; a hidden track before track 1.
Album FiveTracks() {
  Album album;
  const struct {
    int number;
    std::int32_t start, pregap;
    bool audio;
    std::uint8_t control;
  } tracks[] = {{1, 150, 0, true, 0}, {2, 525, 450, true, 0x01}, {3, 825, 825, false, 0x04},
                {4, 1125, 1125, true, 0x08}, {5, 1465, 1425, true, 0x02}};
  for (const auto& t : tracks)
    album.tracks.push_back(AlbumTrack{t.number, t.start, 300, t.audio, t.control, t.pregap, {"T" + std::to_string(t.number), "", ""},
                                      t.audio ? "TRACK0" + std::to_string(t.number) + ".wav" : ""});
  album.hidden = AlbumTrack{0, 0, 150, true, 0, -1, {}, "TRACK00.wav"};
  return album;
}

TEST(CueSheetText, NumbersTracksInOrderWithFlagsPregapsAtTheEndOfTheFileBeforeAndTheHiddenTrack) {
  const Album album = FiveTracks();
  EXPECT_EQ(CueSheetText(album, {kHiddenTrack, 0, 1, 3, 4}),
            "REM COMMENT \"sondrift-disc\"\n"
            "FILE \"TRACK00.wav\" WAVE\n  REM HIDDEN \"audio before track 1, ripped as TRACK00.wav\"\n"
            "  TRACK 01 AUDIO\n    TITLE \"T1\"\n    INDEX 00 00:00:00\n"
            "FILE \"TRACK01.wav\" WAVE\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    FLAGS PRE\n    TITLE \"T2\"\n    INDEX 00 00:04:00\n"
            "FILE \"TRACK02.wav\" WAVE\n    INDEX 01 00:00:00\n"
            "FILE \"TRACK04.wav\" WAVE\n  TRACK 03 AUDIO\n    FLAGS 4CH\n    TITLE \"T4\"\n    INDEX 01 00:00:00\n"
            "  TRACK 04 AUDIO\n    FLAGS DCP\n    TITLE \"T5\"\n    INDEX 00 00:04:00\n"
            "FILE \"TRACK05.wav\" WAVE\n    INDEX 01 00:00:00\n");
  // Without the file before it, a pregap is not in the sheet; nor is a hidden track without track 1.
  EXPECT_EQ(CueSheetText(album, {kHiddenTrack, 1}),
            "REM COMMENT \"sondrift-disc\"\n"
            "FILE \"TRACK02.wav\" WAVE\n  TRACK 01 AUDIO\n    FLAGS PRE\n    TITLE \"T2\"\n    INDEX 01 00:00:00\n");
  // Tracks 1 and 5: track 5's pregap lies at the end of track 4's range, in no file of the sheet.
  EXPECT_EQ(CueSheetText(album, {0, 4}),
            "REM COMMENT \"sondrift-disc\"\n"
            "FILE \"TRACK01.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"T1\"\n    INDEX 01 00:00:00\n"
            "FILE \"TRACK05.wav\" WAVE\n  TRACK 02 AUDIO\n    FLAGS DCP\n    TITLE \"T5\"\n    INDEX 01 00:00:00\n");
}

TEST(CueSheetText, AFieldEndingInABackslashStillClosesItsLine) {
  // A reader that takes a backslash before a quote as part of the string (cuetools) reads on past
  // the quote: a field ending in one stands unquoted as one word, else with a blank after it.
  const struct {
    const char* title;
    const char* line;
  } cases[] = {
      {"Plain", "    TITLE \"Plain\"\n"},
      {"a\\b", "    TITLE \"a\\b\"\n"},
      {"Word\\", "    TITLE Word\\\n"},
      {"Two words\\", "    TITLE \"Two words\\ \"\n"},
      {"'Quoted\\", "    TITLE \"'Quoted\\ \"\n"},
      {"say \"hi\"\\", "    TITLE \"say 'hi'\\ \"\n"},
  };
  for (const auto& c : cases) {
    const std::string sheet = CueSheetText(OneTrack({c.title, "", ""}), {0});
    EXPECT_NE(sheet.find("  TRACK 01 AUDIO\n" + std::string(c.line)), std::string::npos) << c.title << "\n" << sheet;
  }
}

TEST(CueSheetText, AnIncompleteTrackIsMarkedInTheSheetAndLeftOutOfThePlaylist) {
  const Album album = FiveTracks();
  const std::string sheet = CueSheetText(album, {0, 1}, {1});
  EXPECT_NE(sheet.find("FILE \"TRACK02.wav\" WAVE\n  REM INCOMPLETE \"TRACK02.wav was not ripped completely\"\n"),
            std::string::npos)
      << sheet;
  EXPECT_EQ(PlaylistText(album, {0, 1}, {1}), "#EXTM3U\n# sondrift-disc\n#EXTINF:4,T1\nTRACK01.wav\n");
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
