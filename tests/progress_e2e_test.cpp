// Progress without a terminal: SONDRIFT_PROGRESS=stderr writes one record per chunk to standard
// error, read here through a pipe; by default nothing is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace sondrift_tests {
namespace {

namespace fs = std::filesystem;

struct Record {
  long long percent, read;
  double elapsed;
  std::string left, speed;
};

// The progress records among the lines of standard error; any other "progress" line fails.
std::vector<Record> Records(const std::string& err) {
  static const std::regex line(
      R"(sondrift: progress percent=(-?\d+) read=(\d+) elapsed=(\d+\.\d) left=(-|\d+\.\d) speed=(-|\d+\.\d))");
  std::vector<Record> records;
  std::stringstream in(err);
  for (std::string l; std::getline(in, l);) {
    if (l.find("progress") == std::string::npos) continue;
    std::smatch m;
    if (!std::regex_match(l, m, line)) {
      ADD_FAILURE() << "not a progress record: " << l;
      continue;
    }
    records.push_back({std::stoll(m[1]), std::stoll(m[2]), std::stod(m[3]), m[4], m[5]});
  }
  return records;
}

class ProgressLog : public ::testing::Test {
 protected:
  // A rip of `count` sectors from 0 on the demo disc with a buffer of n sectors, on a drive
  // that logs its reads.
  ProgramRun Rip(std::int64_t count, int n, std::map<std::string, std::string> env) {
    ProgramOptions options;
    options.env = std::move(env);
    options.env["SONDRIFT_DRIVE_MODEL"] = "log=" + (dir_ / "reads.log").string();
    options.env["SONDRIFT_DOS_MEMORY"] = std::to_string(n * 2352 + 1024);
    options.input = "song 0 " + std::to_string(count) + "\n";
    options.workingDirectory = dir_.path().string();
    return RunProgram(SondriftPath(), options);
  }

  std::size_t ReadsCarriedOut() const {
    std::ifstream log(dir_ / "reads.log");
    std::size_t n = 0;
    for (std::string l; std::getline(log, l);) ++n;
    return n;
  }

  // One record per chunk (an exact drive reads each chunk once), counts rising, each
  // percentage the count's share of the range, the last at 100 % with every sector read.
  void ExpectARecordPerChunkToTheEnd(std::int64_t count, int n) {
    const ProgramRun run = Rip(count, n, {{"SONDRIFT_PROGRESS", "stderr"}});
    SCOPED_TRACE(run.err);
    EXPECT_EQ(run.exitStatus, 0);
    const std::vector<Record> records = Records(run.err);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.size(), ReadsCarriedOut());
    for (std::size_t i = 0; i < records.size(); ++i) {
      SCOPED_TRACE("record " + std::to_string(i));
      const Record& r = records[i];
      EXPECT_EQ(r.percent, r.read * 100 / count);
      if (i > 0) {
        EXPECT_GT(r.read, records[i - 1].read);
        EXPECT_GE(r.elapsed, records[i - 1].elapsed);
      }
      // The time left is known from the second chunk on (at 100 % from the first).
      EXPECT_EQ(r.left == "-", r.percent <= 0 || (i == 0 && r.percent < 100));
      EXPECT_NE(r.speed, "-");
    }
    EXPECT_EQ(records.back().percent, 100);
    EXPECT_EQ(records.back().read, count);
    EXPECT_EQ(records.back().left, "0.0");
  }

  const ScratchFolder dir_{"sondrift-progress"};
};

TEST_F(ProgressLog, ARangeOfWholeChunksLogsEveryChunkUpTo100Percent) {
  // 1000 sectors with a 101-sector buffer: ten chunks of 100, the last ending on the range's end.
  ExpectARecordPerChunkToTheEnd(1000, 101);
}

TEST_F(ProgressLog, ARangeEndingInsideAChunkLogsUpTo100Percent) {
  // 950 sectors: nine chunks of 100, then a short one of 50.
  ExpectARecordPerChunkToTheEnd(950, 101);
}

TEST_F(ProgressLog, IsSilentUnlessAskedAndLeavesStandardOutputAsItWas) {
  const ProgramRun logged = Rip(1001, 101, {{"SONDRIFT_PROGRESS", "stderr"}});
  for (const bool set : {true, false}) {
    std::map<std::string, std::string> env;
    if (set) env["SONDRIFT_PROGRESS"] = "";  // as unset
    const ProgramRun quiet = Rip(1001, 101, env);
    EXPECT_EQ(quiet.exitStatus, 0);
    EXPECT_EQ(quiet.err.find("progress"), std::string::npos) << quiet.err;
    EXPECT_EQ(quiet.out, logged.out) << "standard output is the same with the log";
  }
}

}  // namespace
}  // namespace sondrift_tests
