// The folder lock: one holder at a time, who is named to the next; the file goes when the lock
// does; what is not a regular file at the lock's name is neither locked nor touched.
#include "platform/files/folder_lock.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "tests/support/scratch_folder.h"

namespace {
// Runs once before the next flock of this process, which then goes to the kernel as usual: the
// moment between a taker's open and its lock.
std::function<void()> g_beforeFlock;
}  // namespace

// The platform library's flock calls come here (the executable's definition is found first).
extern "C" int flock(int fd, int operation) {
  if (std::function<void()> before = std::exchange(g_beforeFlock, nullptr)) before();
  return static_cast<int>(::syscall(SYS_flock, fd, operation));
}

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

TEST_F(FolderLockTest, ALockFileRemovedByItsEndingHolderBetweenOpenAndLockIsNotShared) {
  // The holder ends (removing the file, then letting the lock go) just after a second taker opened
  // the file and before it locks it: that taker must not lock the removed file, where a third
  // taker, who makes a new file, would lock beside it.
  const std::string path = (dir_ / ".lock").string();
  std::optional<FolderLock> holder(std::move(FolderLock::Take(path)).value());
  g_beforeFlock = [&] { holder.reset(); };
  platform::Result<FolderLock> second = FolderLock::Take(path);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_FALSE(holder.has_value());
  const platform::Result<FolderLock> third = FolderLock::Take(path);
  ASSERT_FALSE(third.ok()) << "two runs hold the lock at once";
  EXPECT_TRUE(FolderLock::HeldByAnother(third.error())) << third.error();
}

TEST_F(FolderLockTest, WhatIsNotARegularFileAtTheNameIsRefusedWithItsOwnReasonAndLeftAlone) {
  fs::create_directory(dir_ / "folder");
  std::ofstream(dir_ / "target") << "kept";
  fs::create_symlink("target", dir_ / "link");
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {{"folder", "is a folder"}, {"link", "is a symbolic link"}, {"fifo", "is a FIFO"}};
  for (const auto& c : cases) {
    const std::string path = (dir_ / c.name).string();
    const platform::Result<FolderLock> lock = FolderLock::Take(path);
    ASSERT_FALSE(lock.ok()) << c.name;
    EXPECT_EQ(lock.error(), path + ": " + c.reason +
                                ", and a lock file must be a regular file (move it away; it was left as it is)");
    EXPECT_FALSE(FolderLock::HeldByAnother(lock.error()));
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir_ / c.name))) << c.name;
  }
  EXPECT_EQ(fs::file_size(dir_ / "target"), 4u);
}

TEST_F(FolderLockTest, AFolderThatTakesNoNewFileIsToldSo) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes any folder";
  fs::create_directory(dir_ / "read-only");
  fs::permissions(dir_ / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
  const std::string path = (dir_ / "read-only" / ".lock").string();
  const platform::Result<FolderLock> lock = FolderLock::Take(path);
  fs::permissions(dir_ / "read-only", fs::perms::owner_all);
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error(), path + ": cannot make the lock file: the folder takes no new file (Permission denied)");
}

TEST_F(FolderLockTest, AChildThatSharesTheLockHoldsItAfterItsParentIsKilled) {
  // The orphaned child comes to this process, which reaps it: its end, with every descriptor of
  // it closed (the lock's among them), is waited for as an event, whatever the machine's load.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const std::string path = (dir_ / ".lock").string();
  int word[2], told[2];  // the test's word to the child; the child's process id, from its parent
  ASSERT_EQ(pipe(word), 0);
  ASSERT_EQ(pipe(told), 0);
  const pid_t parent = fork();
  if (parent == 0) {
    // The parent takes the lock, starts a child that shares it and ends at once, as if killed
    // (no destructor removes the file or lets the lock go).
    close(told[0]);
    platform::Result<FolderLock> lock = FolderLock::Take(path);
    if (!lock.ok() || !lock->ShareWithChildren()) _exit(1);
    const pid_t child = fork();
    if (child == 0) {
      close(word[1]);
      close(told[1]);
      char c;
      while (read(word[0], &c, 1) > 0) {
      }
      _exit(0);
    }
    if (child < 0 || write(told[1], &child, sizeof child) != static_cast<ssize_t>(sizeof child)) _exit(1);
    _exit(0);
  }
  close(word[0]);
  close(told[1]);
  int status = 0;
  ASSERT_EQ(waitpid(parent, &status, 0), parent);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  pid_t child = 0;
  ASSERT_EQ(read(told[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  close(told[0]);
  const platform::Result<FolderLock> whileChildRuns = FolderLock::Take(path);
  ASSERT_FALSE(whileChildRuns.ok());
  EXPECT_TRUE(FolderLock::HeldByAnother(whileChildRuns.error())) << whileChildRuns.error();
  close(word[1]);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(FolderLock::Take(path).ok()) << "the lock stayed held after the child ended";
}

}  // namespace
}  // namespace files
