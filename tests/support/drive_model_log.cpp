/*
 * Turns the drive model's log lines into LoggedRead values and prints such values in the same
 * four-field form, so that a failed comparison reads like the log.
 */
#include "tests/support/drive_model_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace sondrift_tests {

std::ostream& operator<<(std::ostream& os, const LoggedRead& read) {
  return os << read.first << " " << read.count << " " << read.displacement << " " << std::hex << read.status
            << std::dec;
}

std::vector<LoggedRead> ReadDriveModelLog(const std::filesystem::path& path) {
  std::vector<LoggedRead> reads;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    LoggedRead read;
    std::istringstream fields(line);
    // The status 8100 reads as 0x8100; the stream is new for each line, so the next one starts in
    // decimal again.
    fields >> read.first >> read.count >> read.displacement >> std::hex >> read.status;
    EXPECT_FALSE(fields.fail()) << path.string() << ": '" << line << "'";
    reads.push_back(read);
  }
  return reads;
}

}  // namespace sondrift_tests
