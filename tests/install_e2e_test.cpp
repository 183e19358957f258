// The installed tree: `cmake --install` of this build into a staged prefix (DESTDIR), moved
// elsewhere, still runs from any folder; its manual pages render; a C++ program builds against
// the installed KELP through pkg-config and calls it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/support/program_lookup.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/test_disc.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

// Programs in this suite start through here with an explicit working folder, so relative arguments
// such as ../disc.cue, and files written without a path, resolve against `folder` and not against
// wherever the test runner was started.
ProgramRun RunIn(const std::string& program, std::vector<std::string> args, const fs::path& folder,
               std::map<std::string, std::string> env = {}, const std::string& input = "") {
  ProgramOptions options;
  options.args = std::move(args);
  options.env = std::move(env);
  options.input = input;
  options.workingDirectory = folder.string();
  return RunProgram(program, options);
}

// The tests share one scratch folder, so each writes under names of its own (again, built, album,
// probe) and leaves the moved tree as it found it; otherwise one test's result would depend on
// another having run.
class InstallE2E : public ::testing::Test {
 protected:
  // One installation for the suite: staged under DESTDIR with prefix /opt/sondrift, then moved.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<ScratchFolder>("sondrift-install");
    fs::create_directories(*dir_ / "elsewhere");
    // CMake puts DESTDIR in front of the prefix: bin under /opt/sondrift lands in
    // stage/opt/sondrift/bin, and the machine's own /opt is not written to.
    const ProgramRun install = RunIn(FindOnPath("cmake"), {"--install", SONDRIFT_BUILD_DIR, "--prefix", "/opt/sondrift"},
                                   dir_->path(), {{"DESTDIR", (*dir_ / "stage").string()}});
    // A failure returns here with the install's output shown, before the rename below would throw
    // for want of a source folder.
    ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
    // Both paths lie in the scratch folder, so the tree moves in one step and nothing stays at its
    // staged place for a program to find by accident.
    fs::rename(*dir_ / "stage" / "opt" / "sondrift", *dir_ / "moved");
  }
  static void TearDownTestSuite() { dir_.reset(); }
  static fs::path Installed(const std::string& relative) { return *dir_ / "moved" / relative; }

  // Set only between SetUpTestSuite and TearDownTestSuite; Installed() dereferences it, so it may
  // not be called outside that span.
  static inline std::unique_ptr<ScratchFolder> dir_;
};

TEST_F(InstallE2E, TheTreeHoldsTheProgramsLibrariesHeaderPkgConfigFileAndManualPages) {
  // fs::exists follows symbolic links, so a libkelp.so whose target is missing fails here too.
  for (const char* file : {"bin/sondrift", "bin/sondrift-disc", "lib/libkelp.so", "lib/libkelp.so.1",
                           "lib/libsondrift_platform.so", "include/kelp.h", "lib/pkgconfig/kelp.pc",
                           "share/man/man1/sondrift.1", "share/man/man1/sondrift-disc.1"})
    EXPECT_TRUE(fs::exists(Installed(file))) << file;
  EXPECT_FALSE(fs::exists(Installed("bin/make_test_disc")));
}

// The dynamic section's lines of `file` that name `tag` (SONAME, NEEDED), as readelf shows them.
std::vector<std::string> DynamicEntries(const fs::path& file, const std::string& tag) {
  // The exit status is not looked at: a failed readelf gives no names, and the callers' checks for
  // an expected name then fail.
  const ProgramRun run = RunIn(FindOnPath("readelf"), {"-d", file.string()}, file.parent_path());
  std::vector<std::string> names;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    // The name stands between the brackets: in "[libkelp.so.1]" they are at 0 and 13, and the 12
    // characters from 1 on are taken.
    const std::size_t open = line.find('['), close = line.rfind(']');
    // The parentheses make the tag match whole, not as part of a longer tag or of a library's
    // name.
    if (line.find("(" + tag + ")") != std::string::npos && open != std::string::npos && close > open)
      names.push_back(line.substr(open + 1, close - open - 1));
  }
  return names;
}

TEST_F(InstallE2E, KelpIsAVersionedLibraryThatTheProgramsNeedByItsSoname) {
  EXPECT_TRUE(fs::is_symlink(Installed("lib/libkelp.so")));
  // The link's text must be the bare file name: an absolute target would still point to where the
  // tree was before the move.
  EXPECT_EQ(fs::read_symlink(Installed("lib/libkelp.so")), "libkelp.so.1");
  EXPECT_EQ(fs::canonical(Installed("lib/libkelp.so.1")), fs::canonical(Installed("lib/libkelp.so")));
  // Skipped only at this point, so the link checks above run on a machine without readelf as well.
  if (FindOnPath("readelf").empty()) GTEST_SKIP() << "readelf (binutils) is not installed";
  EXPECT_EQ(DynamicEntries(Installed("lib/libkelp.so.1"), "SONAME"), std::vector<std::string>{"libkelp.so.1"});
  const std::vector<std::string> needed = DynamicEntries(Installed("bin/sondrift"), "NEEDED");
  EXPECT_EQ(std::count(needed.begin(), needed.end(), "libkelp.so.1"), 1);
  // The count compares whole strings, so libkelp.so.1 is not counted here. A program that needed
  // the unversioned name would depend on the development link at run time.
  EXPECT_EQ(std::count(needed.begin(), needed.end(), "libkelp.so"), 0);
}

TEST_F(InstallE2E, UninstallRemovesWhatInstallWroteAndNothingElse) {
  if (FindOnPath("make").empty()) GTEST_SKIP() << "make is not installed";
  // A second staged tree, since uninstalling from the shared one would take the files away from
  // the other tests.
  const fs::path stage = *dir_ / "again";
  // Files of someone else's in the folders the install shares with them.
  fs::create_directories(stage / "opt/sondrift/lib");
  std::ofstream(stage / "opt/sondrift/lib/libother.so.2") << "other";
  fs::create_directories(stage / "opt/sondrift/share/man/man1");
  std::ofstream(stage / "opt/sondrift/share/man/man1/other.1") << ".TH OTHER 1";
  const ProgramRun install = RunIn(FindOnPath("cmake"), {"--install", SONDRIFT_BUILD_DIR, "--prefix", "/opt/sondrift"},
                                   *dir_, {{"DESTDIR", stage.string()}});
  ASSERT_EQ(install.exitStatus, 0) << install.err;
  // Without this, an install that wrote nothing would let the check of what is left pass.
  ASSERT_TRUE(fs::exists(stage / "opt/sondrift/lib/libkelp.so.1"));
  // Not the make that runs this suite: its job server is not this make's.
  const std::map<std::string, std::string> env{{"MAKEFLAGS", ""}, {"MAKELEVEL", ""}, {"MFLAGS", ""}};
  // BUILD, PREFIX and DESTDIR repeat the values of the install above, so that uninstall looks for
  // the same files.
  const std::vector<std::string> args{"-C", SONDRIFT_SOURCE_DIR, "uninstall", std::string("BUILD=") + SONDRIFT_BUILD_DIR,
                                      "PREFIX=/opt/sondrift", "DESTDIR=" + stage.string()};
  const ProgramRun uninstall = RunIn(FindOnPath("make"), args, *dir_, env);
  ASSERT_EQ(uninstall.exitStatus, 0) << uninstall.out << uninstall.err;
  EXPECT_EQ(uninstall.out.find("ldconfig"), std::string::npos) << "a staged tree needs no ldconfig";
  std::vector<std::string> left;
  // Only what is not a directory is compared, so emptied folders may stay behind without failing
  // the test.
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(stage))
    if (!e.is_directory()) left.push_back(fs::relative(e.path(), stage).string());
  // Directory iteration has no specified order.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"opt/sondrift/lib/libother.so.2", "opt/sondrift/share/man/man1/other.1"}));
  EXPECT_NE(uninstall.out.find("Removed: " + (stage / "opt/sondrift/lib/libkelp.so.1").string()), std::string::npos)
      << uninstall.out;
  // Once more: nothing is left to remove, and that is no failure.
  const ProgramRun again = RunIn(FindOnPath("make"), args, *dir_, env);
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_EQ(again.out.find("Removed:"), std::string::npos) << again.out;
}

TEST_F(InstallE2E, TheMovedProgramsRunFromAnotherFolderAsTheBuiltOnes) {
  test_disc::WriteImage({{{600, 0}, {450, 0}}, "0761234567890", {}, 2}, (*dir_ / "disc.cue").string());
  // Emptied so that an inherited path cannot lead the moved programs to libraries elsewhere; they
  // have to find their own.
  const std::map<std::string, std::string> env{{"LD_LIBRARY_PATH", ""}};
  fs::create_directories(*dir_ / "built");
  // Both working folders are siblings beside disc.cue, so the two runs get identical arguments and
  // input and their output can be compared as it is.
  const ProgramRun installed = RunIn(Installed("bin/sondrift").string(), {"../disc.cue"}, *dir_ / "elsewhere", env, "a t2\n");
  const ProgramRun built = RunIn(SondriftPath(), {"../disc.cue"}, *dir_ / "built", env, "a t2\n");
  EXPECT_EQ(installed.exitStatus, 0) << installed.err;
  EXPECT_EQ(installed.out, built.out);
  std::ifstream a(*dir_ / "elsewhere" / "a.wav", std::ios::binary), b(*dir_ / "built" / "a.wav", std::ios::binary);
  // The empty iterators mark the end of each stream; with both ends given, files of different
  // length are unequal.
  EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {}));
  const ProgramRun version = RunIn(Installed("bin/sondrift").string(), {"--version"}, dir_->path());
  EXPECT_EQ(version.out, "sondrift 1.3 Beta\n");
  // sondrift-disc runs the sondrift installed beside it.
  fs::create_directories(*dir_ / "album");
  const ProgramRun disc = RunIn(Installed("bin/sondrift-disc").string(), {"../disc.cue"}, *dir_ / "album", env);
  EXPECT_EQ(disc.exitStatus, 0) << disc.err;
  EXPECT_TRUE(fs::exists(*dir_ / "album" / "TRACK02.flac"));
}

TEST_F(InstallE2E, TheManualPagesRenderWithoutWarnings) {
  if (FindOnPath("man").empty()) GTEST_SKIP() << "man (man-db) is not installed";
  for (const char* page : {"sondrift.1", "sondrift-disc.1"}) {
    // The option -l takes a file's path instead of searching the manual, so an already installed
    // page of the same name is not rendered. The fixed width keeps line-breaking warnings
    // independent of the terminal.
    const ProgramRun run = RunIn(FindOnPath("man"), {"--warnings", "-l", Installed("share/man/man1/").string() + page},
                               dir_->path(), {{"MANWIDTH", "80"}, {"MAN_KEEP_FORMATTING", ""}, {"PAGER", "cat"}});
    EXPECT_EQ(run.exitStatus, 0) << page << ": " << run.err;
    // man can warn and still exit with 0, so standard error has to be empty as well.
    EXPECT_EQ(run.err, "") << page;
    EXPECT_NE(run.out.find("EXIT STATUS"), std::string::npos) << page;
  }
}

TEST_F(InstallE2E, AProgramBuildsAgainstTheInstalledKelpAndCallsIt) {
  if (FindOnPath("pkg-config").empty()) GTEST_SKIP() << "pkg-config is not installed";
  // This folder is searched before pkg-config's default ones, so the moved kelp.pc wins over one
  // installed on the system.
  const std::map<std::string, std::string> env{{"PKG_CONFIG_PATH", Installed("lib/pkgconfig").string()}};
  const ProgramRun flags = RunIn(FindOnPath("pkg-config"), {"--cflags", "--libs", "kelp"}, dir_->path(), env);
  ASSERT_EQ(flags.exitStatus, 0) << flags.err;
  std::ofstream(*dir_ / "probe.cpp") << "#include <kelp.h>\n#include <cstdio>\n"
                                         "int main() { std::printf(\"%d\\n\", CHECKMSCDEX()); }\n";
  std::vector<std::string> args;
  std::istringstream words(flags.out + " " + SONDRIFT_TEST_CXX_FLAGS);
  // The rpath lets the probe find libkelp at run time in the moved tree. The source comes before
  // the library flags appended below, because linkers may resolve libraries from left to right.
  args = {"probe.cpp", "-o", "probe", "-Wl,-rpath," + Installed("lib").string()};
  for (std::string w; words >> w;) args.push_back(w);
  const ProgramRun compile = RunIn(SONDRIFT_TEST_CXX, args, dir_->path());
  ASSERT_EQ(compile.exitStatus, 0) << compile.err;
  EXPECT_EQ(RunIn((*dir_ / "probe").string(), {}, dir_->path(), {{"SONDRIFT_DRIVE", "demo"}}).out, "68\n");  // 'D'
  // The same binary runs with only SONDRIFT_DRIVE changed, so the differing answers come from the
  // library at run time.
  EXPECT_EQ(RunIn((*dir_ / "probe").string(), {}, dir_->path(), {{"SONDRIFT_DRIVE", "none"}}).out, "0\n");
}

}  // namespace
}  // namespace sondrift_tests
