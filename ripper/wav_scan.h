// What sondrift-disc learns from a WAV file sondrift wrote, in one pass over its samples: a
// CRC-32 of every block of its data, so that two reads' files can be compared block by block
// to find where they differ.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::size_t kScanBlockBytes = 1024;  // 256 stereo samples at 32 kHz

struct WavScan {
  std::uint64_t dataBytes = 0;
  std::uint32_t dataCrc = 0;             // of all of the data, as sondrift's summary line gives it
  std::vector<std::uint32_t> blockCrcs;  // of each kScanBlockBytes of the data (the last may be shorter)
};

// nullopt when the file cannot be read or is not a 16-bit PCM WAV file.
std::optional<WavScan> ScanWav(const std::string& path);

// Sectors of a track: first..last, logical.
struct SectorRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  bool operator==(const SectorRange&) const = default;
};

// The sectors of the track (starting at trackStart) where the two files' data differ, mapped
// back from 32 kHz to the disc's 44.1 kHz sectors (to within a sector at either end); data one
// file has and the other lacks counts as differing. Adjacent ranges are joined.
std::vector<SectorRange> DifferingSectors(const WavScan& a, const WavScan& b, std::int32_t trackStart);

// The union of `ranges`, in order, overlapping and adjacent ranges joined.
std::vector<SectorRange> JoinRanges(std::vector<SectorRange> ranges);
