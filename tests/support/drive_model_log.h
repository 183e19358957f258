// The drive model's log (SONDRIFT_DRIVE_MODEL's log=, see platform/disc/drive_model.h) as the
// tests read it back: a line a raw read that the model executed, "first count displacement status"
// (the status in hex), with logtrack= the track after them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <vector>

namespace sondrift_tests {

struct LoggedRead {
  std::int64_t first = 0;         // the first sector asked for
  std::int64_t count = 0;         // sectors
  std::int64_t displacement = 0;  // bytes the data starts before the asked sector
  unsigned status = 0;            // the request's status word: 0x0100 done, with bit 15 an error
  bool operator==(const LoggedRead&) const = default;
};

std::ostream& operator<<(std::ostream& os, const LoggedRead& read);

// The reads the log at `path` holds, in order; none when it is absent. A line that does not
// parse fails the test that reads it, and stands as far as it parsed.
std::vector<LoggedRead> ReadDriveModelLog(const std::filesystem::path& path);

}  // namespace sondrift_tests
