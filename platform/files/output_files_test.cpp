// Files in the user's folder: what lies at a name is told without following links or blocking on
// a FIFO, small files are read only when they are regular, and a replaced file is whole or
// untouched.
#include "platform/files/output_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/files/replacement.h"
#include "tests/support/scratch_folder.h"

namespace files {
namespace {

namespace fs = std::filesystem;

class OutputFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_ / "file") << "0123456789";
    fs::create_symlink("file", dir_ / "link");
    fs::create_directory(dir_ / "folder");
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  }
  std::string At(const char* name) { return (dir_ / name).string(); }

  const sondrift_tests::ScratchFolder dir_{"sondrift-output"};
};

TEST_F(OutputFilesTest, KindsAndSmallFilesAreToldWithoutFollowingOrBlocking) {
  const struct {
    const char* name;
    PathKind kind;
    bool readable;
  } cases[] = {
      {"missing", PathKind::kAbsent, false},
      {"file", PathKind::kRegularFile, true},
      {"link", PathKind::kOther, false},
      {"folder", PathKind::kOther, false},
      {"fifo", PathKind::kOther, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KindAt(At(c.name)), c.kind) << c.name;
    EXPECT_EQ(ReadSmallFile(At(c.name), 100).has_value(), c.readable) << c.name;
  }
  EXPECT_EQ(ReadSmallFile(At("file"), 10), "0123456789");
  EXPECT_FALSE(ReadSmallFile(At("file"), 9));
}

TEST_F(OutputFilesTest, AReplacedFileIsWholeOrUntouchedAndNoTemporaryFileStays) {
  platform::Status written = ReplaceFile(At("file"), "new");
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(ReadSmallFile(At("file"), 100), "new");
  // A link is followed, as for a WAV file: the file it names is replaced and the link stays.
  written = ReplaceFile(At("link"), "through the link");
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(KindAt(At("link")), PathKind::kOther);
  EXPECT_EQ(ReadSmallFile(At("file"), 100), "through the link");

  written = ReplaceFile(At("no/such/sheet"), "x");
  EXPECT_FALSE(written.ok());
  EXPECT_EQ(written.error().rfind(At("no/such/sheet") + ": cannot write it: ", 0), 0u) << written.error();
  written = ReplaceFile(At("folder"), "x");
  EXPECT_FALSE(written.ok());
  EXPECT_NE(written.error().find("cannot write it"), std::string::npos) << written.error();
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  written = ReplaceFile(At("fifo"), "x");  // refused without opening it, which would wait for a reader
  EXPECT_EQ(written.error(), At("fifo") + ": cannot write it: It is a FIFO, not a regular file");
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "file" || name == "link" || name == "folder" || name == "fifo") << name;
    ++entries;
  }
  EXPECT_EQ(entries, 4u);
}

TEST_F(OutputFilesTest, OnlyARegularFileIsRemovedAndAMissingOneIsNoFault) {
  EXPECT_TRUE(RemoveRegularFile(At("file")).ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "file")));
  EXPECT_TRUE(RemoveRegularFile(At("file")).ok());
  for (const char* name : {"link", "folder", "fifo"}) {
    const platform::Status removed = RemoveRegularFile(At(name));
    ASSERT_FALSE(removed.ok()) << name;
    EXPECT_EQ(removed.error(), At(name) + ": not a regular file; left as it is");
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir_ / name))) << name;
  }
}

}  // namespace
}  // namespace files
