// The temporary files a killed writer left: only those of the given names, as a replacement
// names them, are removed.
#include "platform/files/replacement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/scratch_folder.h"

namespace files {
namespace {

namespace fs = std::filesystem;

TEST(LeftTemporaries, OnlyThoseOfTheGivenNamesAsAReplacementNamesThemAreRemoved) {
  const sondrift_tests::ScratchFolder dir{"sondrift-left-temporaries"};
  const std::vector<std::string> removed = {"a.wav.sondrift-Ab3xYz", "tracks.log.sondrift-000000"};
  const std::vector<std::string> kept = {
      "a.wav",                      // the file itself
      "b.wav.sondrift-Ab3xYz",      // a name not given
      "a.wav.sondrift-Ab3xY",       // five letters
      "a.wav.sondrift-Ab3xYzz",     // seven
      "a.wav.sondrift-Ab3-Yz",      // not as mkostemp makes it
      "xa.wav.sondrift-Ab3xYz",     // another name that ends like a given one
      "a.wav.sondrift-Ab3xYz.part",
  };
  for (const std::string& name : removed) sondrift_tests::WriteFileBytes((dir / name).string(), "left");
  for (const std::string& name : kept) sondrift_tests::WriteFileBytes((dir / name).string(), "kept");
  fs::create_directory(dir / "a.wav.sondrift-folder");  // six letters, but a folder
  EXPECT_EQ(RemoveLeftTemporaries(dir.path().string(), {"a.wav", "tracks.log"}), 2);
  for (const std::string& name : removed) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_TRUE(fs::is_directory(dir / "a.wav.sondrift-folder"));
}

}  // namespace
}  // namespace files
