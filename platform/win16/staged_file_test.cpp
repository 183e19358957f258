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
  // Writes the text in one call and closes the handle, as Keep expects, so it can be used once for
  // each StagedFile. A failed ASSERT returns from this helper only; the calling test goes on.
  static void Write(win16::StagedFile& f, const std::string& text) {
    ASSERT_EQ(_hwrite(f.Handle(), text.data(), static_cast<LONG>(text.size())), static_cast<LONG>(text.size()));
    ASSERT_EQ(_lclose(f.Handle()), 0);
  }
  // Only the given names are in the folder: no temporary file stayed.
  void ExpectOnly(std::initializer_list<const char*> names) const {
    // The loop finds names that should not be there, the count finds names that are missing.
    // Folders inside are counted as one entry and not entered.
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

  // GoogleTest builds a new fixture object for each test, so the tests do not share this member.
  const sondrift_tests::ScratchFolder dir_{"sondrift-staged-file"};
};

TEST_F(StagedFileTest, TheFinalNameChangesOnlyAtCommit) {
  WriteFileBytes(Path("a.wav"), "old");
  {
    win16::StagedFile f(Path("a.wav").c_str());
    ASSERT_NE(f.Handle(), HFILE_ERROR);
    // The temporary file has to be in the final name's own folder, since a rename cannot cross
    // file systems.
    EXPECT_EQ(fs::path(f.TemporaryName()).parent_path(), dir_.path());
    Write(f, "new");
    // The new bytes are written and closed by now, yet the name still gives the old ones: only
    // Keep puts them there.
    EXPECT_EQ(FileBytes(Path("a.wav")), "old");
    EXPECT_TRUE(f.Keep(TRUE, TRUE));
    EXPECT_EQ(f.Outcome(), win16::StagedFile::Left::kFinal);
  }
  // Checked after the block, so that the destructor of f has run too and could not have undone or
  // left anything.
  EXPECT_EQ(FileBytes(Path("a.wav")), "new");
  ExpectOnly({"a.wav"});
}

TEST_F(StagedFileTest, WithoutReplaceAnExistingFileIsKeptAndANewNameIsMade) {
  // An incomplete run without audio: an existing file stays, a new name takes the file.
  WriteFileBytes(Path("a.wav"), "old");
  {
    win16::StagedFile f(Path("a.wav").c_str());
    Write(f, "header");
    // TRUE although the run's file is thrown away: leaving the existing file alone is the right
    // end here, not a failure.
    EXPECT_TRUE(f.Keep(FALSE, FALSE));
    EXPECT_EQ(f.Outcome(), win16::StagedFile::Left::kExisting);
  }
  EXPECT_EQ(FileBytes(Path("a.wav")), "old");
  {
    win16::StagedFile f(Path("b.wav").c_str());
    Write(f, "header");
    EXPECT_TRUE(f.Keep(FALSE, FALSE));
    EXPECT_EQ(f.Outcome(), win16::StagedFile::Left::kFinal);
  }
  EXPECT_EQ(FileBytes(Path("b.wav")), "header");
  ExpectOnly({"a.wav", "b.wav"});
}

TEST_F(StagedFileTest, AnIncompleteRunsAudioGoesBesideAnExistingFile) {
  WriteFileBytes(Path("a.wav"), "old");
  // Put there so that the rename onto the partial name has to replace something.
  WriteFileBytes(Path("a.partial.wav"), "an earlier partial");
  WriteFileBytes(Path("b"), "old b");
  // The two names take both ways through PartialName: "a.wav" loses its ending before the new one
  // is added, "b" has none to lose.
  for (const char* name : {"a.wav", "b"}) {
    win16::StagedFile f(Path(name).c_str());
    Write(f, std::string("part of ") + name);
    EXPECT_TRUE(f.Keep(FALSE, TRUE)) << name;
    EXPECT_EQ(f.Outcome(), win16::StagedFile::Left::kPartial) << name;
    EXPECT_EQ(f.LeftName(), f.PartialName()) << name;
  }
  EXPECT_EQ(FileBytes(Path("a.wav")), "old");
  EXPECT_EQ(FileBytes(Path("a.partial.wav")), "part of a.wav");
  EXPECT_EQ(FileBytes(Path("b")), "old b");
  EXPECT_EQ(FileBytes(Path("b.partial.wav")), "part of b");
  // With no earlier file the incomplete run's file takes the name.
  {
    win16::StagedFile f(Path("c.wav").c_str());
    Write(f, "part of c");
    EXPECT_TRUE(f.Keep(FALSE, TRUE));
    EXPECT_EQ(f.Outcome(), win16::StagedFile::Left::kFinal);
  }
  EXPECT_EQ(FileBytes(Path("c.wav")), "part of c");
  ExpectOnly({"a.wav", "a.partial.wav", "b", "b.partial.wav", "c.wav"});
}

TEST_F(StagedFileTest, AFileWithOtherLinksIsReplacedAtItsNameOnly) {
  // Longer than the new text, so that a rewrite in place without truncation would show as a
  // leftover tail.
  WriteFileBytes(Path("a.wav"), "the old audio, longer than the new");
  fs::create_hard_link(dir_ / "a.wav", dir_ / "other.wav");
  struct stat before;
  ASSERT_EQ(::stat(Path("a.wav").c_str(), &before), 0);
  {
    win16::StagedFile f(Path("a.wav").c_str());
    Write(f, "new");
    EXPECT_TRUE(f.Keep(TRUE, TRUE));
    EXPECT_EQ(f.Outcome(), win16::StagedFile::Left::kFinal);
    EXPECT_TRUE(f.OtherNamesKeptEarlier());
  }
  struct stat after;
  ASSERT_EQ(::stat(Path("a.wav").c_str(), &after), 0);
  // A different inode shows that the name was given to a new file. The old inode lives on under
  // other.wav, so the new one has a link count of 1.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 1u);
  EXPECT_EQ(FileBytes(Path("a.wav")), "new");
  EXPECT_EQ(FileBytes(Path("other.wav")), "the old audio, longer than the new");
  ExpectOnly({"a.wav", "other.wav"});
  // A file with one name tells nothing of other names.
  win16::StagedFile f(Path("a.wav").c_str());
  // a.wav is now the file made by the first run, with one link, so other.wav beside it no longer
  // counts as another name of it.
  Write(f, "newer");
  EXPECT_TRUE(f.Keep(TRUE, TRUE));
  EXPECT_FALSE(f.OtherNamesKeptEarlier());
}

TEST_F(StagedFileTest, AFileOfAnotherOwnerKeepsItsOwnerAndModeAndAnIncompleteRunLeavesIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the file to another user";
  WriteFileBytes(Path("a.wav"), "old audio");
  ASSERT_EQ(::chown(Path("a.wav").c_str(), 65534, 65534), 0);
  // A mode that a newly created file would hardly get by itself: 0666 under the common umask 022
  // gives 0644.
  ASSERT_EQ(::chmod(Path("a.wav").c_str(), 0604), 0);
  {
    win16::StagedFile f(Path("a.wav").c_str());
    Write(f, "part");
    EXPECT_TRUE(f.Keep(FALSE, TRUE));
    EXPECT_EQ(f.Outcome(), win16::StagedFile::Left::kPartial);
  }
  EXPECT_EQ(FileBytes(Path("a.wav")), "old audio");
  {
    // The run above left a.wav alone, so this one still finds the other user's file to take owner
    // and mode from.
    win16::StagedFile f(Path("a.wav").c_str());
    Write(f, "new");
    EXPECT_TRUE(f.Keep(TRUE, TRUE));
    EXPECT_EQ(f.Outcome(), win16::StagedFile::Left::kFinal);
  }
  struct stat st;
  ASSERT_EQ(::stat(Path("a.wav").c_str(), &st), 0);
  // The test runs as root here, so a new file would belong to user 0 unless the owner was carried
  // over.
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  // The mask drops the file type bits: a regular file's 0100604 becomes 0604.
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(FileBytes(Path("a.wav")), "new");
  ExpectOnly({"a.wav", "a.partial.wav"});
}

TEST_F(StagedFileTest, ADiscardedFileLeavesTheNameAsItWas) {
  WriteFileBytes(Path("a.wav"), "old");
  {
    win16::StagedFile f(Path("a.wav").c_str());
    Write(f, "not whole");
    f.Discard();
    EXPECT_EQ(f.Outcome(), win16::StagedFile::Left::kExisting);
    // Keep returns at its first check, since Discard has already set left_; that the run is called
    // complete makes no difference.
    EXPECT_FALSE(f.Keep(TRUE, TRUE));  // once left, it stays so
  }
  {
    win16::StagedFile f(Path("b.wav").c_str());
    Write(f, "not whole");
    f.Discard();
    EXPECT_EQ(f.Outcome(), win16::StagedFile::Left::kNothing);
  }
  EXPECT_EQ(FileBytes(Path("a.wav")), "old");
  ExpectOnly({"a.wav"});
}

TEST_F(StagedFileTest, AFailedRenameKeepsTheWholeFileUnderItsTemporaryName) {
  WriteFileBytes(Path("a.wav"), "old");
  // A regular file cannot be renamed over a folder, so MoveTo fails while the temporary file is
  // still there. The folder inside keeps it from being empty.
  fs::create_directories(dir_ / "a.partial.wav" / "full");  // a folder in the partial file's way
  std::string temporary;
  {
    win16::StagedFile f(Path("a.wav").c_str());
    Write(f, "part");
    EXPECT_FALSE(f.Keep(FALSE, TRUE));
    EXPECT_NE(win16::LastFileError(), 0);
    EXPECT_EQ(f.Outcome(), win16::StagedFile::Left::kTemporary);
    // Copied, since the name is needed after f is gone; the file must outlive the object.
    temporary = f.TemporaryName();
    EXPECT_EQ(f.LeftName(), temporary);
  }
  EXPECT_EQ(FileBytes(temporary), "part");
  EXPECT_EQ(FileBytes(Path("a.wav")), "old");
}

TEST_F(StagedFileTest, AnUncommittedFileLeavesNothing) {
  WriteFileBytes(Path("a.wav"), "old");
  {
    // The destructor of StagedFile is defaulted, so the removal expected below is the work of its
    // file_ member.
    win16::StagedFile f(Path("a.wav").c_str());
    Write(f, "new");
  }
  EXPECT_EQ(FileBytes(Path("a.wav")), "old");
  ExpectOnly({"a.wav"});
}

TEST_F(StagedFileTest, ALinkIsFollowedAndTheFileItNamesReplaced) {
  fs::create_directories(dir_ / "real");
  WriteFileBytes(Path("real/t.wav"), "old");
  // A relative link target is resolved from the link's own folder, not from the working directory.
  fs::create_symlink("real/t.wav", dir_ / "link.wav");
  {
    win16::StagedFile f(Path("link.wav").c_str());
    ASSERT_NE(f.Handle(), HFILE_ERROR);
    EXPECT_EQ(f.FinalName(), Path("real/t.wav"));
    Write(f, "new");
    EXPECT_TRUE(f.Keep(TRUE, TRUE));
  }
  // A rename onto the name as given would have put a regular file in the link's place.
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.wav"));
  EXPECT_EQ(FileBytes(Path("real/t.wav")), "new");
}

// The owner test above is skipped without root; this one checks the mode for any user.
TEST_F(StagedFileTest, AReplacedFileKeepsItsPermissions) {
  WriteFileBytes(Path("a.wav"), "old");
  ::chmod(Path("a.wav").c_str(), 0640);
  {
    win16::StagedFile f(Path("a.wav").c_str());
    Write(f, "new");
    f.Keep(TRUE, TRUE);
  }
  struct stat st;
  ASSERT_EQ(::stat(Path("a.wav").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(StagedFileTest, NamesThatAreNoRegularFileAreRefusedWithoutOpening) {
  ASSERT_EQ(::mkfifo(Path("fifo.wav").c_str(), 0644), 0);
  fs::create_directories(dir_ / "folder.wav");
  // Each link names the other, so following them never ends at a file. A link can be made before
  // its target exists.
  fs::create_symlink("loop2.wav", dir_ / "loop1.wav");
  fs::create_symlink("loop1.wav", dir_ / "loop2.wav");
  struct Case { std::string name; int error; } cases[] = {
      {Path("fifo.wav"), win16::FILE_ERROR_FIFO},  // opening it would wait for a reader
      {"/dev/null", win16::FILE_ERROR_DEVICE},
      {Path("folder.wav"), EISDIR},
      {Path("loop1.wav"), ELOOP},
      {Path("missing/x.wav"), ENOENT},
  };
  // The last error is one shared value that the next refusal overwrites, so it is read inside the
  // loop.
  for (const Case& c : cases) {
    win16::StagedFile f(c.name.c_str());
    EXPECT_TRUE(f.Refused()) << c.name;
    EXPECT_EQ(f.Handle(), HFILE_ERROR) << c.name;
    EXPECT_EQ(win16::LastFileError(), c.error) << c.name;
  }
  // Still the error of the last case, ENOENT, so the missing folder has to stay at the end of the
  // table.
  EXPECT_EQ(win16::LastFileErrorText(), "No such file or directory");
  // Set directly, as only the wording is tested here.
  win16::KeepFileError(win16::FILE_ERROR_FIFO);
  EXPECT_EQ(win16::LastFileErrorText(), "It is a FIFO, not a regular file");
  // The four names made above and nothing else: no temporary file, and no folder "missing" created
  // for the last case.
  ExpectOnly({"fifo.wav", "folder.wav", "loop1.wav", "loop2.wav"});
}

}  // namespace
