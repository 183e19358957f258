// Names from the disc: each field, the characters a file name cannot hold, long fields, and the
// templates refused.
#include "ripper/file_name_template.h"

#include <gtest/gtest.h>

namespace {

const TrackNaming kTrack{7, "Blue / Green", "Ana", "Colours", "Various"};

TEST(FileNameTemplate, FieldsAndLiterals) {
  const struct {
    std::string pattern;
    TrackNaming naming;
    std::string stem;
  } cases[] = {
      {kDefaultNameTemplate, kTrack, "TRACK07"},
      {kDefaultNameTemplate, {0, "", "", "", ""}, "TRACK00"},  // the hidden track
      {kDefaultNameTemplate, {12, "", "", "", ""}, "TRACK12"},
      {"%n - %t", kTrack, "07 - Blue _ Green"},
      {"%A - %a - %n %p - %t", kTrack, "Various - Colours - 07 Ana - Blue _ Green"},
      {"100%% %n", kTrack, "100% 07"},
      {"%n %t", {1, "", "", "", ""}, "01 "},                      // a field the disc lacks
      {"%n\t%t", {1, "a\nb\x7f", "", "", ""}, "01_a_b_"},         // control characters
      {"%t%n", {1, "..hidden", "", "", ""}, "__hidden01"},        // leading dots
      {"%t%n", {1, "a..b", "", "", ""}, "a..b01"},                // dots inside stay
      {"%n %t", {1, "Café", "", "", ""}, "01 Café"},              // UTF-8 as it is
  };
  for (const auto& c : cases) EXPECT_EQ(TrackFileStem(c.pattern, c.naming), c.stem) << c.pattern;
}

TEST(FileNameTemplate, NulFromAFieldIsReplaced) {
  TrackNaming naming{3, std::string("a\0b", 3), "", "", ""};
  EXPECT_EQ(TrackFileStem("%n %t", naming), "03 a_b");
}

TEST(FileNameTemplate, LongFieldsAreCutAtACharacterBoundary) {
  std::string title;
  for (int i = 0; i < 60; ++i) title += "é";  // 120 bytes of two-byte characters
  const std::string stem = TrackFileStem("%n %t", {5, "x" + title, "", "", ""});
  // "05 " then 80 bytes at most of the field: "x" and 39 whole characters.
  EXPECT_EQ(stem, "05 x" + title.substr(0, 78));
  std::string longPattern(250, 'L');
  const std::string whole = TrackFileStem("%n" + longPattern, kTrack);
  EXPECT_EQ(whole.size(), kLongestStem);
  EXPECT_EQ(whole.substr(0, 2), "07");
}

TEST(FileNameTemplate, RefusedTemplates) {
  EXPECT_FALSE(NameTemplateError(kDefaultNameTemplate));
  EXPECT_FALSE(NameTemplateError("%A/%a %n %% %t %p"));
  const struct {
    std::string pattern;
    std::string reason;
  } refused[] = {
      {"%n %x", "%x is no field (%n %t %p %a %A %%)"},
      {"%n %", "a '%' ends the template (%% is a percent sign)"},
      {"%t", "the template has no %n, which tells the tracks' files apart"},
      {"", "the template has no %n, which tells the tracks' files apart"},
      {"%%n", "the template has no %n, which tells the tracks' files apart"},
  };
  for (const auto& c : refused) EXPECT_EQ(NameTemplateError(c.pattern).value_or("(accepted)"), c.reason) << c.pattern;
}

}  // namespace
