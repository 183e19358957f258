// What SONDRIFT alone makes of one track: the reference that a whole-disc rip's files are held
// against.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace sondrift_tests {

// The bytes of the WAV file that a run of the built sondrift writes for track n of `drive` (a
// SONDRIFT_DRIVE value), run in `folder` with `env` added to its environment; the file is removed
// again. Empty when the run wrote none.
std::string SingleTrackWav(const std::string& drive, int n, const std::filesystem::path& folder,
                           std::map<std::string, std::string> env = {});

}  // namespace sondrift_tests
