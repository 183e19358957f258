// The drive sondrift-disc hands each SONDRIFT run: the one it found, by its device node, never
// auto (a run whose drive is gone would take another drive or the built-in demo disc).
#include "ripper/disc_choice.h"

#include <gtest/gtest.h>

namespace {

TEST(DriveForRuns, AutoNamesTheDriveFoundAndEveryOtherSettingGoesAsItIs) {
  struct Case {
    std::string setting, deviceNode, image, expected;
  } const cases[] = {
      {"auto", "/dev/sr1", "", "/dev/sr1"},
      {"/dev/sr0", "/dev/sr0", "", "/dev/sr0"},
      {"/dev/cdrom", "/dev/cdrom", "", "/dev/cdrom"},  // a link the user named stays that name
      {"demo", "", "", "demo"},
      {"/rips/disc.cue", "", "/rips/disc.cue", "/rips/disc.cue"},
      {"none", "", "", "none"},
  };
  for (const Case& c : cases) {
    Album album;
    album.deviceNode = c.deviceNode;
    album.image = c.image;
    EXPECT_EQ(DriveForRuns(c.setting, album), c.expected) << c.setting;
  }
}

}  // namespace
