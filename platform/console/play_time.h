// How long audio plays, as every program of this system prints it: minutes, seconds and frames
// (75 a second), "mm:ss.ff", the notation of the disc's directory, so that a length on standard
// error or in sondrift-disc's lines reads exactly as the report's column of start times.
#pragma once

#include <cstdint>
#include <string>

namespace console {

// `sectors` as "mm:ss.ff" (2626 sectors: "00:35.01"); the minutes take more digits past 99.
std::string PlayTime(std::uint64_t sectors);

}  // namespace console
