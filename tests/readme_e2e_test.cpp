// The README shows what the program prints: its sample session and its summary lines are run
// here as the README gives them, and must come out byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/text_lines.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

std::string Readme() { return FileBytes(fs::path(SONDRIFT_SOURCE_DIR) / "README.md"); }

// The lines of the README's code block whose first line is `first`, that line left out.
std::vector<std::string> BlockAfter(const std::string& first) {
  const std::string readme = Readme();
  const std::size_t at = readme.find("```\n" + first + "\n");
  if (at == std::string::npos) return {};
  std::istringstream lines(readme.substr(at + 4 + first.size() + 1));
  std::vector<std::string> block;
  for (std::string line; std::getline(lines, line) && line != "```";) block.push_back(line);
  return block;
}

class ReadmeE2E : public ::testing::Test {
 protected:
  ProgramRun Run(const std::string& input, const std::string& model = "") const {
    ProgramOptions options;
    options.env = {{"SONDRIFT_DRIVE", "demo"}, {"SONDRIFT_DRIVE_MODEL", model}};
    options.input = input;
    options.workingDirectory = dir_.path().string();
    return RunProgram(SondriftPath(), options);
  }

  const ScratchFolder dir_{"sondrift-readme"};
};

TEST_F(ReadmeE2E, TheSampleSessionIsWhatTheProgramPrints) {
  const std::vector<std::string> session = BlockAfter("$ SONDRIFT_DRIVE=demo build/sondrift");
  ASSERT_GT(session.size(), 20u) << "the README's sample session is not found";
  // Typed answers appear after their prompts on a terminal; the summary is standard error's.
  std::string out, summary;
  for (const std::string& line : session) {
    if (line.rfind("sondrift: ", 0) == 0) {
      summary = line;
    } else if (line == "Name of file to create (no ext) : song" || line == "     Start sector : t2") {
      out += line.substr(0, line.rfind(' ') + 1);
    } else {
      out += line + "\n";
    }
  }
  const ProgramRun run = Run("song\nt2\n");
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(LastLine(run.err), summary);
}

TEST_F(ReadmeE2E, TheSummaryLinesAreWhatTheProgramPrints) {
  const std::string whole =
      "sondrift: song.wav: 2626 sectors (00:35.01) of audio, CRC-32 4e38364a; read CRC-32 614ace5f, "
      "AccurateRip v1 490a5ad2 v2 9ef0c7dc; complete";
  const std::vector<std::string> lines = BlockAfter(whole);
  ASSERT_EQ(lines.size(), 3u) << "the README's summary lines are not found";
  // Track 3 of the demo disc (sectors 7276 to 9901): whole, a read fault in mid-run, one at the
  // first read over a good file. (The Cancel's sector depends on when the key comes.)
  const struct {
    const char* model;
    bool existing;
    std::string line;
  } cases[] = {
      {"", false, whole},
      {"error=7939", false, lines[1]},
      {"error=7276", true, lines[2]},
  };
  for (const auto& c : cases) {
    fs::remove(dir_ / "song.wav");
    if (c.existing) std::ofstream(dir_ / "song.wav") << "a good file";
    const ProgramRun run = Run("song t3\n", c.model);
    EXPECT_EQ(LastLine(run.err), c.line) << c.model;
  }
  // The read fault in mid-run over the whole rip: its audio goes beside it, in a block of its own.
  fs::remove(dir_ / "song.wav");
  Run("song t3\n");
  const ProgramRun run = Run("song t3\n", "error=7939");
  EXPECT_NE(Readme().find("```\n" + LastLine(run.err) + "\n```"), std::string::npos) << LastLine(run.err);
}

}  // namespace
}  // namespace sondrift_tests
