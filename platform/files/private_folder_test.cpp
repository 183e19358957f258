// A private folder is made where TMPDIR says at the time of the call, /tmp when it says nothing,
// for this process alone; a TMPDIR that cannot hold one is told with the name asked for.
#include "platform/files/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/scratch_folder.h"

namespace files {
namespace {

namespace fs = std::filesystem;

// TMPDIR as a case sets it (none: unset), put back as it was afterwards.
class TmpDir {
 public:
  explicit TmpDir(const std::optional<std::string>& value) {
    // Copied into a string, because the setenv or unsetenv that follows may invalidate the pointer
    // getenv gave.
    if (const char* v = std::getenv("TMPDIR")) saved_ = v;
    if (value) setenv("TMPDIR", value->c_str(), 1);
    else unsetenv("TMPDIR");
  }
  ~TmpDir() {
    if (saved_) setenv("TMPDIR", saved_->c_str(), 1);
    else unsetenv("TMPDIR");
  }
  TmpDir(const TmpDir&) = delete;
  TmpDir& operator=(const TmpDir&) = delete;

 private:
  std::optional<std::string> saved_;
};

TEST(PrivateFolder, IsMadeForThisProcessAloneWhereTmpdirSaysAtTheCall) {
  const sondrift_tests::ScratchFolder scratch("sondrift-private");
  const struct {
    std::optional<std::string> tmpdir;
    // Unset and empty are separate cases, since getenv gives null for one and an empty string for
    // the other; both must lead to /tmp.
    std::string parent;
  } cases[] = {{std::nullopt, "/tmp"}, {"", "/tmp"}, {scratch.path().string(), scratch.path().string()}};
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so each case starts from the TMPDIR the test run had.
    const TmpDir tmp(c.tmpdir);
    const platform::Result<std::string> made = MakePrivateFolder("sondrift-test");
    ASSERT_TRUE(made.ok()) << made.error();
    const fs::path path(*made);
    EXPECT_EQ(path.parent_path().string(), c.parent);
    EXPECT_EQ(path.filename().string().rfind("sondrift-test-", 0), 0u) << *made;
    struct stat st {};
    ASSERT_EQ(::stat(made->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits and leaves the permissions to compare.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::remove(path);
  }
}

TEST(PrivateFolder, ATmpdirThatCannotHoldOneIsToldWithTheNameAskedFor) {
  const sondrift_tests::ScratchFolder scratch("sondrift-private");
  // Named but never created: mkdtemp makes no parent folders, so it fails with ENOENT.
  const std::string missing = (scratch / "missing").string();
  const TmpDir tmp(missing);
  const platform::Result<std::string> made = MakePrivateFolder("sondrift-test");
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), missing + "/sondrift-test-XXXXXX: " + std::strerror(ENOENT));
}

TEST(ProcessFolder, OnlyThisUsersFoldersOfEndedProcessesAreRemoved) {
  const sondrift_tests::ScratchFolder dir("sondrift-process-folders");
  // Declared after the scratch folder, so it is destroyed first and TMPDIR is put back before that
  // folder goes.
  const TmpDir tmp(dir.path().string());
  const platform::Result<std::string> mine = MakeProcessFolder("rip");
  ASSERT_TRUE(mine.ok()) << mine.error();
  EXPECT_EQ(fs::path(*mine).filename().string().rfind("rip-" + std::to_string(getpid()) + "-", 0), 0u) << *mine;
  // A process that has ended (and was reaped) names no running process.
  const pid_t ended = fork();
  // _exit ends the child without running the exit handlers it inherited from the test program.
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  // Until it is reaped, an ended child still answers kill with signal 0 and would count as
  // running.
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  // Built by hand in the form MakeProcessFolder gives, with something inside so that the removal
  // has to be recursive.
  const std::string left = "rip-" + std::to_string(ended) + "-aB3dE6";
  fs::create_directories(dir / left / "inside");
  // Each name fails a different check: with five letters the dash is not seventh from the end,
  // "rap" is not the prefix, and "x" stops the number from parsing.
  const std::vector<std::string> kept = {"rip-" + std::to_string(ended) + "-aB3dE",   // not as made
                                         "rap-" + std::to_string(ended) + "-aB3dE6",  // another prefix
                                         "rip-x" + std::to_string(ended) + "-aB3dE6"};
  for (const std::string& name : kept) fs::create_directory(dir / name);
  // Its name passes every check, with "fileXX" as the six letters, so only the test for a
  // directory spares it.
  sondrift_tests::WriteFileBytes((dir / ("rip-" + std::to_string(ended) + "-fileXX")).string(), "a file");
  // One, though "inside" goes too: the count is of folders matched, not of entries deleted.
  EXPECT_EQ(RemoveEndedProcessFolders("rip"), 1);
  EXPECT_FALSE(fs::exists(dir / left));
  // It matches the prefix as well, but its id is that of this running process.
  EXPECT_TRUE(fs::is_directory(*mine));
  for (const std::string& name : kept) EXPECT_TRUE(fs::is_directory(dir / name)) << name;
  EXPECT_TRUE(fs::exists(dir / ("rip-" + std::to_string(ended) + "-fileXX")));
  fs::remove_all(*mine);
}

}  // namespace
}  // namespace files
