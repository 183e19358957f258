// What one SONDRIFT run says of itself in its summary line on standard error:
//   sondrift: FILE: N sectors (m:ss.hh) of audio, CRC-32 xxxxxxxx[; read CRC-32 xxxxxxxx
//     [, AccurateRip v1 xxxxxxxx v2 xxxxxxxx]]; ENDING
// or, when no audio reached the file, "sondrift: FILE: nothing extracted; ENDING" and
// "sondrift: FILE: no audio read, the file is left as it was; ENDING". The read checksums are
// those of the audio as read (before conversion); the AccurateRip sums only for a whole track.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct AccurateRipSums {
  std::uint32_t v1 = 0;
  std::uint32_t v2 = 0;
  bool operator==(const AccurateRipSums&) const = default;
};

struct RunSummary {
  std::string file;
  bool audio = false;          // audio reached the file: sectors and fileCrc are set
  std::uint32_t sectors = 0;
  std::uint32_t fileCrc = 0;   // of the WAV file's data (32 kHz)
  std::optional<std::uint32_t> readCrc;          // of the audio as read (44.1 kHz)
  std::optional<AccurateRipSums> accurateRip;    // of the audio as read, for a whole track
  std::string ending;          // "complete", "stopped at sector 8823: Read fault. (sector 9000)", ...
  std::optional<std::int64_t> failingSector;     // the sector a fault names, when it names one
  bool Complete() const { return ending == "complete"; }
};

// The summary of one line (without its line end); nullopt for any other line.
std::optional<RunSummary> ParseRunSummary(std::string_view line);

// The last summary line in a run's standard error.
std::optional<RunSummary> LastRunSummary(std::string_view errorOutput);
