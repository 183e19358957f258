#include "platform/win16/files.h"

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/scratch_folder.h"

namespace {
// When not 0, the next fallocate of this process fails with it instead of reaching the kernel.
int g_fallocateFails = 0;
}  // namespace

// The platform library's fallocate calls come here (the executable's definition is found first).
extern "C" int fallocate(int fd, int mode, off_t offset, off_t length) {
  if (const int error = std::exchange(g_fallocateFails, 0); error != 0) {
    errno = error;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fallocate, fd, mode, offset, length));
}

namespace {

using sondrift_tests::FileBytes;

TEST(Files, CreateTruncatesWritesSeeksAndCloses) {
  const sondrift_tests::ScratchFolder scratch("sondrift-win16-files");
  const std::string path = (scratch / "basic").string();
  { std::ofstream(path) << "old contents that must go"; }
  // The old text is 25 bytes and the new one 8, so anything _lcreat left of it would show in the
  // final comparison.
  const HFILE hFile = _lcreat(path.c_str(), ATTR_NORMAL);
  ASSERT_NE(hFile, HFILE_ERROR);
  EXPECT_EQ(_hwrite(hFile, "abcdefgh", 8), 8);
  EXPECT_EQ(_hwrite(hFile, "xyz", 0), 0);
  // The position runs from 8 to 2, then 4 after "CD", then 3; the end is still 8, since the two
  // bytes replaced others.
  EXPECT_EQ(_llseek(hFile, 2, FILE_BEGIN), 2);
  EXPECT_EQ(_hwrite(hFile, "CD", 2), 2);
  EXPECT_EQ(_llseek(hFile, -1, FILE_CURRENT), 3);
  EXPECT_EQ(_llseek(hFile, 0, FILE_END), 8);
  EXPECT_EQ(_llseek(hFile, -100, FILE_BEGIN), HFILE_ERROR);
  EXPECT_EQ(win16::LastFileError(), EINVAL);
  EXPECT_EQ(_llseek(hFile, 0, 7), HFILE_ERROR);
  EXPECT_EQ(_hwrite(hFile, "z", -1), HFILE_ERROR);
  EXPECT_EQ(_lclose(hFile), 0);
  EXPECT_EQ(FileBytes(path), "abCDefgh");
}

TEST(Files, NewFilesGetReadWriteModeLessTheUmask) {
  const sondrift_tests::ScratchFolder scratch("sondrift-win16-files");
  const std::string path = (scratch / "mode").string();
  std::filesystem::remove(path);
  // The umask is put back right after the call, before a failed assertion can leave the test.
  const mode_t mask = ::umask(022);
  const HFILE hFile = _lcreat(path.c_str(), ATTR_NORMAL);
  ::umask(mask);
  ASSERT_NE(hFile, HFILE_ERROR);
  EXPECT_EQ(_lclose(hFile), 0);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // 0666 less 022 is 0644; the 0777 drops the file type bits from st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(Files, FailuresReturnHfileErrorAndKeepTheReason) {
  EXPECT_EQ(_lcreat("/nonexistent-folder/x.wav", ATTR_NORMAL), HFILE_ERROR);
  EXPECT_EQ(win16::LastFileError(), ENOENT);
  EXPECT_FALSE(win16::LastFileErrorText().empty());

  EXPECT_EQ(_hwrite(HFILE_ERROR, "abcd", 4), HFILE_ERROR);
  EXPECT_EQ(win16::LastFileError(), EBADF);
  EXPECT_EQ(_llseek(HFILE_ERROR, 0, FILE_BEGIN), HFILE_ERROR);
  EXPECT_EQ(_lclose(HFILE_ERROR), HFILE_ERROR);
  EXPECT_EQ(win16::LastFileError(), EBADF);
}

// /dev/full opens like a file but refuses writes with ENOSPC. No byte goes out, so the result is
// HFILE_ERROR rather than a short count, and closing still succeeds.
TEST(Files, AFullDiskIsAFailedWrite) {
  const HFILE hFile = _lcreat("/dev/full", ATTR_NORMAL);
  if (hFile == HFILE_ERROR) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(_hwrite(hFile, "abcd", 4), HFILE_ERROR);
  EXPECT_EQ(win16::LastFileError(), ENOSPC);
  EXPECT_EQ(_lclose(hFile), 0);
}

TEST(Files, LargeWritesArriveWhole) {
  const sondrift_tests::ScratchFolder scratch("sondrift-win16-files");
  const std::string path = (scratch / "large").string();
  const std::string data(3 * 1024 * 1024 + 7, 'q');
  const HFILE hFile = _lcreat(path.c_str(), ATTR_NORMAL);
  ASSERT_NE(hFile, HFILE_ERROR);
  EXPECT_EQ(_hwrite(hFile, data.data(), static_cast<LONG>(data.size())), static_cast<LONG>(data.size()));
  EXPECT_EQ(_lclose(hFile), 0);
  EXPECT_EQ(FileBytes(path), data);
}

}  // namespace

namespace {

TEST(Files, ADiskThatFillsWritesShortThenFails) {
  const sondrift_tests::ScratchFolder scratch("sondrift-win16-files");
  const std::string path = (scratch / "fills").string();
  const HFILE hFile = _lcreat(path.c_str(), ATTR_NORMAL);
  ASSERT_NE(hFile, HFILE_ERROR);
  // Six bytes of room: "abcd" leaves 2, "efgh" gets "ef" in and returns 2 with ENOSPC kept, and
  // "ijkl" finds none left and fails. A write of 0 bytes still returns 0 on the full disk.
  win16::LimitFileWrites(6);
  EXPECT_EQ(_hwrite(hFile, "abcd", 4), 4);
  EXPECT_EQ(_hwrite(hFile, "efgh", 4), 2);
  EXPECT_EQ(win16::LastFileError(), ENOSPC);
  EXPECT_EQ(_hwrite(hFile, "ijkl", 4), HFILE_ERROR);
  EXPECT_EQ(_hwrite(hFile, "", 0), 0);
  win16::LimitFileWrites(-1);
  EXPECT_EQ(_hwrite(hFile, "mn", 2), 2);
  EXPECT_EQ(_lclose(hFile), 0);
  EXPECT_EQ(FileBytes(path), "abcdefmn");
}

// Room reserved lies past the file's end: the length stays, the blocks are there until the
// trim; a small disk refuses the reservation and keeps nothing of it.
TEST(Files, RoomIsReservedPastTheEndAndTrimmed) {
  const sondrift_tests::ScratchFolder scratch("sondrift-win16-files");
  const std::string path = (scratch / "room").string();
  const HFILE hFile = _lcreat(path.c_str(), ATTR_NORMAL);
  ASSERT_NE(hFile, HFILE_ERROR);
  EXPECT_EQ(_hwrite(hFile, "abcd", 4), 4);
  auto blocks = [&] {
    struct stat st;
    EXPECT_EQ(::fstat(hFile, &st), 0);
    EXPECT_EQ(st.st_size, 4);
    return st.st_blocks;
  };
  const auto nBefore = blocks();
  EXPECT_TRUE(win16::ReserveFileRoom(hFile, 8 * 1024 * 1024));
  // st_blocks counts units of 512 bytes: 8 MiB is 16384 of them, less 8 (4 KiB) for the block
  // "abcd" may already hold. Where the file system reserves nothing this is false, and the block
  // check after the trim is left out.
  const bool reserved = blocks() >= nBefore + 8 * 1024 * 1024 / 512 - 8;  // where it can be
  EXPECT_EQ(_hwrite(hFile, "ef", 2), 2);
  EXPECT_TRUE(win16::TrimFile(hFile));
  struct stat st;
  ASSERT_EQ(::fstat(hFile, &st), 0);
  EXPECT_EQ(st.st_size, 6);
  if (reserved) {
    EXPECT_LT(st.st_blocks, 8 * 1024 * 1024 / 512) << "the room past the end is given back";
  }

  win16::LimitFileRoom(1000);
  // The file holds 6 bytes, so growing to 1006 takes exactly the 1000 that are free, and growing
  // to 1007 takes one too many.
  EXPECT_TRUE(win16::ReserveFileRoom(hFile, 1006)) << "1000 more bytes fit";
  EXPECT_FALSE(win16::ReserveFileRoom(hFile, 1007));
  EXPECT_EQ(win16::LastFileError(), ENOSPC);
  win16::LimitFileRoom(-1);
  ASSERT_EQ(::fstat(hFile, &st), 0);
  EXPECT_EQ(st.st_size, 6);
  EXPECT_EQ(_lclose(hFile), 0);
  EXPECT_EQ(FileBytes(path), "abcdef");
}

// The file system's refusal of a reservation: no room (ENOSPC) or no quota left (EDQUOT) is a disk
// too small, told before any write; a file system that cannot reserve (EOPNOTSUPP) writes as it
// goes.
TEST(Files, AReservationRefusedForRoomOrQuotaIsADiskTooSmallAndOneNotSupportedIsNone) {
  const sondrift_tests::ScratchFolder scratch("sondrift-win16-files");
  const std::string path = (scratch / "quota").string();
  const HFILE hFile = _lcreat(path.c_str(), ATTR_NORMAL);
  ASSERT_NE(hFile, HFILE_ERROR);
  struct statfs fs {};
  ASSERT_EQ(::fstatfs(hFile, &fs), 0);
  if (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC) GTEST_SKIP() << "room in memory is checked, not reserved";
  const struct {
    int error;
    BOOL reserved;
  } cases[] = {{ENOSPC, FALSE}, {EDQUOT, FALSE}, {EOPNOTSUPP, TRUE}};
  for (const auto& c : cases) {
    win16::KeepFileError(0);
    g_fallocateFails = c.error;
    EXPECT_EQ(win16::ReserveFileRoom(hFile, 1 << 20), c.reserved) << std::strerror(c.error);
    EXPECT_EQ(win16::LastFileError(), c.reserved ? 0 : c.error) << std::strerror(c.error);
  }
  EXPECT_EQ(_lclose(hFile), 0);
}

// A file system in memory clears every page it reserves, so its room is only checked: nothing
// is reserved, and a disk too small is still told before any write.
TEST(Files, RoomInMemoryIsCheckedNotReserved) {
  struct statfs fs {};
  if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC) GTEST_SKIP() << "no tmpfs at /dev/shm";
  const sondrift_tests::ScratchFolder scratch("sondrift-win16-room", "/dev/shm");
  const std::string path = (scratch / "room").string();
  const HFILE hFile = _lcreat(path.c_str(), ATTR_NORMAL);
  ASSERT_NE(hFile, HFILE_ERROR);
  struct stat st;
  EXPECT_TRUE(win16::ReserveFileRoom(hFile, 4 * 1024 * 1024));
  ASSERT_EQ(::fstat(hFile, &st), 0);
  EXPECT_EQ(st.st_blocks, 0) << "nothing reserved";
  struct statvfs vfs {};
  ASSERT_EQ(::statvfs("/dev/shm", &vfs), 0);
  const auto llFree = static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
  EXPECT_FALSE(win16::ReserveFileRoom(hFile, llFree + 64 * 1024 * 1024));
  EXPECT_EQ(win16::LastFileError(), ENOSPC);
  EXPECT_TRUE(win16::TrimFile(hFile));
  EXPECT_EQ(_lclose(hFile), 0);
}

}  // namespace

namespace {

// Writes `chunks` pieces of `piece` bytes (byte i of the file is i % 251) after a 44-byte head,
// into room reserved for all of them, under a file size limit of `limit` bytes (0: none);
// returns what each _hwrite returned and the bytes the file holds after the header is rewritten.
struct WrittenRun {
  std::vector<LONG> results;
  std::string bytes;
};
WrittenRun WriteIntoReservedRoom(const std::string& path, LONG piece, int chunks, rlim_t limit) {
  WrittenRun run;
  struct rlimit before {};
  EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  auto* const previous = std::signal(SIGXFSZ, SIG_IGN);
  if (limit > 0) {
    struct rlimit small = before;
    small.rlim_cur = limit;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  }
  const HFILE hFile = _lcreat(path.c_str(), ATTR_NORMAL);
  EXPECT_NE(hFile, HFILE_ERROR);
  std::string head(44, 'h');
  EXPECT_EQ(_hwrite(hFile, head.data(), 44), 44);
  EXPECT_TRUE(win16::ReserveFileRoom(hFile, 44 + static_cast<std::int64_t>(piece) * chunks));
  std::string data(static_cast<std::size_t>(piece) * chunks, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((44 + i) % 251);
  for (int c = 0; c < chunks; ++c) {
    const LONG lGot = _hwrite(hFile, data.data() + static_cast<std::size_t>(c) * piece, piece);
    run.results.push_back(lGot);
    if (lGot != piece) break;
  }
  win16::TrimFile(hFile);
  EXPECT_EQ(_llseek(hFile, 0, FILE_BEGIN), 0);
  EXPECT_EQ(_hwrite(hFile, "HEAD", 4), 4);
  EXPECT_EQ(_lclose(hFile), 0);
  EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
  std::signal(SIGXFSZ, previous);
  run.bytes = FileBytes(path);
  return run;
}

}  // namespace

// Writes into reserved room return what writes anywhere return: all of it, or, at the file size
// limit, the part below the limit at the same call; the file holds the bytes in order, the header
// rewritten over them.
TEST(Files, WritesIntoReservedRoomArriveAsIfWrittenAtOnce) {
  const sondrift_tests::ScratchFolder scratch("sondrift-win16-files");
  struct Case {
    const char* what;
    LONG piece;
    int chunks;
    rlim_t limit;
    std::size_t lastWhole;  // chunks written whole
    LONG lastResult;        // what the call after them returned (when one failed)
  };
  const Case cases[] = {
      {"small pieces", 6824, 120, 0, 120, 0},
      {"large pieces", 300000, 3, 0, 3, 0},
      {"a file size limit in the middle of a piece", 6824, 120, 44 + 6824 * 50 + 100, 50, 100},
      {"a file size limit at a piece's end", 6824, 120, 44 + 6824 * 50, 50, HFILE_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (scratch / "written").string();
    const WrittenRun run = WriteIntoReservedRoom(path, c.piece, c.chunks, c.limit);
    ASSERT_GE(run.results.size(), c.lastWhole);
    for (std::size_t i = 0; i < c.lastWhole; ++i) EXPECT_EQ(run.results[i], c.piece) << "chunk " << i;
    const std::size_t bytes = 44 + c.lastWhole * static_cast<std::size_t>(c.piece) + (c.lastResult > 0 ? c.lastResult : 0);
    if (c.lastWhole < static_cast<std::size_t>(c.chunks)) {
      ASSERT_EQ(run.results.size(), c.lastWhole + 1);
      EXPECT_EQ(run.results.back(), c.lastResult);
      EXPECT_EQ(win16::LastFileError(), EFBIG);
    }
    ASSERT_EQ(run.bytes.size(), bytes);
    EXPECT_EQ(run.bytes.substr(0, 8), "HEADhhhh");
    bool same = true;
    for (std::size_t i = 44; i < bytes; ++i) same = same && run.bytes[i] == static_cast<char>(i % 251);
    EXPECT_TRUE(same) << "the audio arrived in order";
  }
}
