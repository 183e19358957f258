// Output files under a temporary name: what reaches the final name, what is refused without
// opening, and that nothing is left behind.
#include "platform/win16/staged_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/win16/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using sondrift_tests::FileBytes;
using sondrift_tests::WriteFileBytes;

class StagedFileTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  static void Write(win16::StagedFile& f, const std::string& text) {
    ASSERT_EQ(_hwrite(f.Handle(), text.data(), static_cast<LONG>(text.size())), static_cast<LONG>(text.size()));
    ASSERT_EQ(_lclose(f.Handle()), 0);
  }
  // Only the given names are in the folder: no temporary file stayed.
  void ExpectOnly(std::initializer_list<const char*> names) const {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      ++count;
      EXPECT_NE(std::find_if(names.begin(), names.end(),
                             [&](const char* n) { return entry.path().filename() == n; }),
                names.end())
          << entry.path();
    }
    EXPECT_EQ(count, names.size());
  }

  const sondrift_tests::ScratchFolder dir_{"sondrift-staged-file"};
};

TEST_F(StagedFileTest, TheFinalNameChangesOnlyAtCommit) {
  WriteFileBytes(Path("a.wav"), "old");
  {
    win16::StagedFile f(Path("a.wav").c_str());
    ASSERT_NE(f.Handle(), HFILE_ERROR);
    EXPECT_EQ(fs::path(f.TemporaryName()).parent_path(), dir_.path());
    Write(f, "new");
    EXPECT_EQ(FileBytes(Path("a.wav")), "old");
    EXPECT_TRUE(f.Commit(TRUE));
  }
  EXPECT_EQ(FileBytes(Path("a.wav")), "new");
  ExpectOnly({"a.wav"});
}

TEST_F(StagedFileTest, WithoutReplaceAnExistingFileIsKeptAndANewNameIsMade) {
  WriteFileBytes(Path("a.wav"), "old");
  {
    win16::StagedFile f(Path("a.wav").c_str());
    Write(f, "header");
    EXPECT_TRUE(f.Commit(FALSE));
    EXPECT_TRUE(f.KeptExisting());
  }
  EXPECT_EQ(FileBytes(Path("a.wav")), "old");
  {
    win16::StagedFile f(Path("b.wav").c_str());
    Write(f, "header");
    EXPECT_TRUE(f.Commit(FALSE));
    EXPECT_FALSE(f.KeptExisting());
  }
  EXPECT_EQ(FileBytes(Path("b.wav")), "header");
  ExpectOnly({"a.wav", "b.wav"});
}

TEST_F(StagedFileTest, AnUncommittedFileLeavesNothing) {
  WriteFileBytes(Path("a.wav"), "old");
  {
    win16::StagedFile f(Path("a.wav").c_str());
    Write(f, "new");
  }
  EXPECT_EQ(FileBytes(Path("a.wav")), "old");
  ExpectOnly({"a.wav"});
}

TEST_F(StagedFileTest, ALinkIsFollowedAndTheFileItNamesReplaced) {
  fs::create_directories(dir_ / "real");
  WriteFileBytes(Path("real/t.wav"), "old");
  fs::create_symlink("real/t.wav", dir_ / "link.wav");
  {
    win16::StagedFile f(Path("link.wav").c_str());
    ASSERT_NE(f.Handle(), HFILE_ERROR);
    EXPECT_EQ(f.FinalName(), Path("real/t.wav"));
    Write(f, "new");
    EXPECT_TRUE(f.Commit(TRUE));
  }
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.wav"));
  EXPECT_EQ(FileBytes(Path("real/t.wav")), "new");
}

TEST_F(StagedFileTest, AReplacedFileKeepsItsPermissions) {
  WriteFileBytes(Path("a.wav"), "old");
  ::chmod(Path("a.wav").c_str(), 0640);
  {
    win16::StagedFile f(Path("a.wav").c_str());
    Write(f, "new");
    f.Commit(TRUE);
  }
  struct stat st;
  ASSERT_EQ(::stat(Path("a.wav").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(StagedFileTest, NamesThatAreNoRegularFileAreRefusedWithoutOpening) {
  ASSERT_EQ(::mkfifo(Path("fifo.wav").c_str(), 0644), 0);
  fs::create_directories(dir_ / "folder.wav");
  fs::create_symlink("loop2.wav", dir_ / "loop1.wav");
  fs::create_symlink("loop1.wav", dir_ / "loop2.wav");
  struct Case { std::string name; int error; } cases[] = {
      {Path("fifo.wav"), win16::FILE_ERROR_FIFO},  // opening it would wait for a reader
      {"/dev/null", win16::FILE_ERROR_DEVICE},
      {Path("folder.wav"), EISDIR},
      {Path("loop1.wav"), ELOOP},
      {Path("missing/x.wav"), ENOENT},
  };
  for (const Case& c : cases) {
    win16::StagedFile f(c.name.c_str());
    EXPECT_EQ(f.Handle(), HFILE_ERROR) << c.name;
    EXPECT_EQ(win16::LastFileError(), c.error) << c.name;
  }
  EXPECT_EQ(win16::LastFileErrorText(), "No such file or directory");
  win16::KeepFileError(win16::FILE_ERROR_FIFO);
  EXPECT_EQ(win16::LastFileErrorText(), "It is a FIFO, not a regular file");
  ExpectOnly({"fifo.wav", "folder.wav", "loop1.wav", "loop2.wav"});
}

}  // namespace
