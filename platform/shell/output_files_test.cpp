// Output files: what lies at a name is told without following links or blocking on a FIFO,
// small files are read only when they are regular, and a replaced file is whole or untouched.
#include "platform/shell/output_files.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace shell {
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
  std::string reason;
  ASSERT_TRUE(ReplaceFile(At("file"), "new", reason)) << reason;
  EXPECT_EQ(ReadSmallFile(At("file"), 100), "new");
  ASSERT_TRUE(ReplaceFile(At("link"), "instead of the link", reason)) << reason;
  EXPECT_EQ(KindAt(At("link")), PathKind::kRegularFile);
  EXPECT_EQ(ReadSmallFile(At("file"), 100), "new");  // the link's target is left alone

  EXPECT_FALSE(ReplaceFile(At("no/such/sheet"), "x", reason));
  EXPECT_EQ(reason.rfind(At("no/such/sheet") + ": cannot write it: ", 0), 0u) << reason;
  EXPECT_FALSE(ReplaceFile(At("folder"), "x", reason));  // rename cannot put a file over a folder
  EXPECT_NE(reason.find("cannot write it"), std::string::npos) << reason;
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir_.path())) entries += entry.path().filename().string().rfind(".new-", 0) == 0;
  EXPECT_EQ(entries, 0u);
}

}  // namespace
}  // namespace shell
