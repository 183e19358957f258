// SONDRIFT's command line: a disc path argument works exactly as SONDRIFT_DRIVE, the help and
// the version, and every argument it does not understand is refused before the report.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/support/file_bytes.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/test_disc.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

// Runs the sondrift program as a child process with chosen arguments, environment and working
// folder, then checks its exit status, both output streams and the out.wav it leaves. One scratch
// folder with two disc images is built before the first test and shared by the tests of the suite.
// Since the runs write the same file name, a test that rips removes out.wav afterwards; otherwise
// a later check that no file was written would find the old one. Error texts are compared from
// their first character, so the prefix naming the argument or the setting counts too.
class ArgumentsE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<ScratchFolder>("sondrift-args");
    // The folder name starts with a dash so that the relative path "-dash/d.cue" looks like an
    // option unless "--" comes before it.
    fs::create_directories(*dir_ / "-dash");
    // The catalog number differs from the demo disc's 4006381333931, which lets a test tell from
    // the report which of the two discs was opened.
    test_disc::WriteImage({{{900, 0}, {600, 75}}, "0761234567890", {}, 5}, (*dir_ / "disc.cue").string());
    test_disc::WriteImage({{{300, 0}}, "", {}, 6}, (*dir_ / "-dash" / "d.cue").string());
  }
  static void TearDownTestSuite() { dir_.reset(); }

  // The folder is taken relative to the scratch folder, "." being the scratch folder itself. It
  // becomes the child's working directory, so relative disc paths resolve from it and out.wav
  // lands in it.
  static ProgramRun Run(std::vector<std::string> args, std::map<std::string, std::string> env,
                        const std::string& folder) {
    ProgramOptions options;
    options.args = std::move(args);
    options.env = std::move(env);
    // Answers the program's question in advance: the name out and track 2. The same answer serves
    // the one-track image in -dash, where 2 is past the last track.
    options.input = "out t2\n";
    options.workingDirectory = (*dir_ / folder).string();
    return RunProgram(SondriftPath(), options);
  }

  // GoogleTest builds a new fixture object for each test, so the folder has to be static to
  // outlive one. It is null before SetUpTestSuite and after TearDownTestSuite.
  static inline std::unique_ptr<ScratchFolder> dir_;
};

// Each case rips twice in the same folder, first with the argument and then with the setting, and
// compares status, report, standard error and file byte for byte.
TEST_F(ArgumentsE2E, ADiscPathArgumentRunsExactlyAsTheDriveSetting) {
  fs::create_directories(*dir_ / "by_setting");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string setting;
    std::string folder;
  };
  const Case cases[] = {
      {"a relative image path", {"../disc.cue"}, "../disc.cue", "by_setting"},
      {"an absolute image path", {(*dir_ / "disc.cue").string()}, (*dir_ / "disc.cue").string(), "by_setting"},
      {"a path starting with a dash after --", {"--", "-dash/d.cue"}, "-dash/d.cue", "."},
  };
  for (const Case& c : cases) {
    const std::string& where = c.folder;
    // The argument wins over a setting in the environment.
    const ProgramRun byArgument = Run(c.args, {{"SONDRIFT_DRIVE", "demo"}}, where);
    const std::string argWav = FileBytes(*dir_ / where / "out.wav");
    // Removed before the second run, or a run by setting that wrote nothing would leave the first
    // file in place and compare as equal.
    fs::remove(*dir_ / where / "out.wav");
    const ProgramRun bySetting = Run({}, {{"SONDRIFT_DRIVE", c.setting}}, where);
    const std::string settingWav = FileBytes(*dir_ / where / "out.wav");
    // The "--" case works in the scratch folder itself, where the test of refused arguments
    // expects to find no out.wav.
    fs::remove(*dir_ / where / "out.wav");
    EXPECT_EQ(byArgument.exitStatus, bySetting.exitStatus) << c.name << ": " << byArgument.err;
    EXPECT_EQ(byArgument.out, bySetting.out) << c.name;
    EXPECT_EQ(byArgument.err, bySetting.err) << c.name;
    EXPECT_EQ(argWav, settingWav) << c.name;
    // A WAV header takes 44 bytes, so this demands real audio; two missing or empty files would
    // otherwise pass as equal.
    EXPECT_GT(argWav.size(), 44u) << c.name;
    // Not the demo disc that the environment named: the image's catalog number (or none).
    EXPECT_EQ(byArgument.out.find("UPC code : 4006381333931"), std::string::npos) << c.name;
  }
}

TEST_F(ArgumentsE2E, ArgumentsItDoesNotUnderstandStopItBeforeTheReportWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    const char* errorStart;
  };
  // The pairs that begin with disc.cue name an image that exists, so a refusal there comes from
  // the second argument and not from the disc.
  const Case cases[] = {
      {{"-v"}, "sondrift: unknown option: -v"},
      {{"--verbose"}, "sondrift: unknown option: --verbose"},
      {{"-"}, "sondrift: unknown option: -"},
      {{"--help=all"}, "sondrift: unknown option: --help=all"},
      {{"disc.cue", "disc.cue"}, "sondrift: more than one disc given: disc.cue"},
      {{""}, "sondrift: an empty disc path"},
      {{"disc.cue", "-x"}, "sondrift: unknown option: -x"},
  };
  for (const Case& c : cases) {
    // Joins up to two arguments for the failure text: {"disc.cue", "-x"} becomes "disc.cue -x".
    const std::string label = c.args.empty() ? "" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    const ProgramRun run = Run(c.args, {}, ".");
    EXPECT_EQ(run.exitStatus, 2) << label;
    EXPECT_EQ(run.out, "") << label;
    // rfind with position 0 can match only at the very start, so this is a prefix test that leaves
    // the rest of the message free.
    EXPECT_EQ(run.err.rfind(c.errorStart, 0), 0u) << label << ": " << run.err;
    // Exactly one line break means one message line, with no usage text or report after it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << label << ": " << run.err;
    EXPECT_FALSE(fs::exists(*dir_ / "out.wav")) << label;
  }
}

TEST_F(ArgumentsE2E, HelpAndVersionPrintOnStandardOutputAndReadNoDisc) {
  for (const char* option : {"-h", "--help", "--version"}) {
    // A disc setting that cannot be honoured shows that no disc is opened.
    const ProgramRun run = Run({option}, {{"SONDRIFT_DRIVE", "/nonexistent.cue"}}, ".");
    EXPECT_EQ(run.exitStatus, 0) << option;
    EXPECT_EQ(run.err, "") << option;
    if (std::string(option) == "--version") {
      EXPECT_EQ(run.out, "sondrift 1.3 Beta\n");
      continue;
    }
    // Help is checked by fragments, so its wording can change around them, while the version line
    // above must match exactly.
    for (const char* part : {"usage: sondrift [PATH]", "t2", "0x20", "010", "SONDRIFT_DRIVE_MODEL", "Esc",
                             "Exit status: 0", "3 a cancelled run"})
      EXPECT_NE(run.out.find(part), std::string::npos) << option << " lacks " << part;
  }
}

TEST_F(ArgumentsE2E, ADiscThatCannotBeUsedIsNamedAsItWasGiven) {
  fs::create_directories(*dir_ / "refused");
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* errorStart;
  };
  // With an argument the message starts with the path; with the setting, SONDRIFT_DRIVE stands
  // before it. The missing.cue argument is given along with a usable demo setting, which shows
  // that a bad argument does not fall back to the environment.
  const Case cases[] = {
      {{"/dev/null"}, {}, "sondrift: /dev/null: it is a character device, not a CD-ROM drive nor a disc image"},
      {{}, {{"SONDRIFT_DRIVE", "/dev/null"}}, "sondrift: SONDRIFT_DRIVE: /dev/null: it is a character device"},
      {{"missing.cue"}, {{"SONDRIFT_DRIVE", "demo"}}, "sondrift: missing.cue: cannot open it"},
      {{}, {{"SONDRIFT_DRIVE", "missing.cue"}}, "sondrift: SONDRIFT_DRIVE: missing.cue: cannot open it"},
      {{"."}, {}, "sondrift: .: it is a folder"},
  };
  for (const Case& c : cases) {
    // Reading env.begin() relies on each case without arguments having an environment entry; a new
    // case with neither would dereference an end iterator.
    const std::string label = c.args.empty() ? "SONDRIFT_DRIVE=" + c.env.begin()->second : c.args[0];
    const ProgramRun run = Run(c.args, c.env, "refused");
    EXPECT_EQ(run.exitStatus, 2) << label;
    EXPECT_EQ(run.out, "") << label;
    EXPECT_EQ(run.err.rfind(c.errorStart, 0), 0u) << label << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << label << ": " << run.err;
    EXPECT_FALSE(fs::exists(*dir_ / "refused" / "out.wav")) << label;
  }
  // The variable that carries the argument is never taken from the environment.
  const ProgramRun inherited =
      Run({}, {{"SONDRIFT_DRIVE", "demo"}, {"SONDRIFT_DRIVE_ARGUMENT", "/dev/null"}}, "refused");
  EXPECT_EQ(inherited.exitStatus, 0) << inherited.err;
  // The demo disc's catalog number in the report proves that SONDRIFT_DRIVE was followed and
  // /dev/null was not.
  EXPECT_NE(inherited.out.find("UPC code : 4006381333931"), std::string::npos);
  fs::remove(*dir_ / "refused" / "out.wav");
}

TEST_F(ArgumentsE2E, HelpAndVersionThatCannotBeWrittenEndWithStatus1) {
  for (const std::string& program : {SondriftPath(), SondriftDiscPath()}) {
    for (const char* option : {"-h", "--help", "--version"}) {
      const std::string label = fs::path(program).filename().string() + " " + option;
      ProgramOptions options;
      // After -c, sh takes the next argument as the script and the two after it as $0 and $1, here
      // the program and its option. exec replaces the shell, so the status is the program's own.
      // Writes to /dev/full fail with "No space left on device".
      options.args = {"-c", "exec \"$0\" \"$1\" >/dev/full", program, option};
      const ProgramRun run = RunProgram("/bin/sh", options);
      EXPECT_EQ(run.exitStatus, 1) << label;
      EXPECT_NE(run.err.find("cannot write to standard output: No space left on device"), std::string::npos)
          << label << ": " << run.err;
    }
  }
}

}  // namespace
}  // namespace sondrift_tests
