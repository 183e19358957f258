// The folder lock: one holder at a time, who is named to the next; the file goes when the lock
// does; what is not a regular file at the lock's name is neither locked nor touched.
#include "platform/files/folder_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/support/scratch_folder.h"

namespace files {
namespace {

namespace fs = std::filesystem;

class FolderLockTest : public ::testing::Test {
 protected:
  const sondrift_tests::ScratchFolder dir_{"sondrift-lock"};
};

TEST_F(FolderLockTest, ASecondTakerIsToldTheHoldersProcessIdAndGetsTheLockOnceItIsGone) {
  const std::string path = (dir_ / ".lock").string();
  {
    platform::Result<FolderLock> first = FolderLock::Take(path);
    ASSERT_TRUE(first.ok()) << first.error();
    // flock locks belong to an open file, so a second open in this process is refused as another's.
    const platform::Result<FolderLock> second = FolderLock::Take(path);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), "held by process " + std::to_string(getpid()));
    std::optional<FolderLock> moved(std::move(first).value());
    EXPECT_FALSE(FolderLock::Take(path).ok());
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(FolderLock::Take(path).ok());
}

TEST_F(FolderLockTest, AStaleLockFileOfAKilledRunIsTakenOver) {
  const std::string path = (dir_ / ".lock").string();
  std::ofstream(path) << "99999999\n";
  platform::Result<FolderLock> lock = FolderLock::Take(path);
  ASSERT_TRUE(lock.ok()) << lock.error();
  std::ifstream in(path);
  std::string pid;
  in >> pid;
  EXPECT_EQ(pid, std::to_string(getpid()));
}

TEST_F(FolderLockTest, WhatIsNotARegularFileAtTheNameIsRefusedAndLeftAlone) {
  fs::create_directory(dir_ / "folder");
  std::ofstream(dir_ / "target") << "kept";
  fs::create_symlink("target", dir_ / "link");
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  for (const char* name : {"folder", "link", "fifo"}) {
    const platform::Result<FolderLock> lock = FolderLock::Take((dir_ / name).string());
    EXPECT_FALSE(lock.ok()) << name;
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir_ / name))) << name;
  }
  EXPECT_EQ(fs::file_size(dir_ / "target"), 4u);
}

}  // namespace
}  // namespace files
