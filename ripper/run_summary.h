// What one SONDRIFT run says of itself, as its run record (SONDRIFT_RUN_RECORD) tells it
// (ripper/run_record.h reads it): the file it left, the checksums of the audio as read (before
// conversion; the AccurateRip sums only for a whole track), the peak read and the ending.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct AccurateRipSums {
  std::uint32_t v1 = 0;
  std::uint32_t v2 = 0;
  bool operator==(const AccurateRipSums&) const = default;
};

struct RunSummary {
  std::string file;            // the final name of the run's file
  std::string partial;         // where its audio was left beside an existing file, else empty
  bool audio = false;          // audio reached the file: sectors and fileCrc are set
  std::uint32_t sectors = 0;
  std::uint32_t fileCrc = 0;   // of the WAV file's data (32 kHz)
  std::optional<std::uint32_t> readCrc;          // of the audio as read (44.1 kHz)
  std::optional<AccurateRipSums> accurateRip;    // of the audio as read, for a whole track
  std::optional<double> peak;  // largest sample magnitude read (44.1 kHz), a fraction of full scale
  std::string ending;          // "complete", "stopped at sector 8823: Read fault. (sector 9000)", ...
  std::optional<std::int64_t> failingSector;     // the sector a read fault names, or where it stopped
  bool Complete() const { return ending == "complete"; }
};
