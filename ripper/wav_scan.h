// What sondrift-disc knows of the WAV files sondrift wrote: the CRC-32 of a kept file's data,
// read back to check that an earlier rip's file is unchanged, and, from the run records of two
// reads of a track (never from their files), where those reads' data differ.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/run_record.h"

// The data chunk of a 16-bit PCM WAV file, in one pass over it.
struct WavScan {
  std::uint64_t dataBytes = 0;
  std::uint32_t dataCrc = 0;  // of all of the data, as sondrift's summary line gives it
};

// nullopt when the file cannot be read or is not a 16-bit PCM WAV file.
std::optional<WavScan> ScanWav(const std::string& path);

// A read's data as its run record tells it: its size and the CRC-32 of each block
// (console::kRecordBlockBytes; the last may be shorter).
struct DataBlocks {
  std::uint64_t dataBytes = 0;
  std::vector<std::uint32_t> blockCrcs;
};

// Sectors of a track: first..last, logical, as the run record lists them.
using SectorRange = console::SectorRange;

// The sectors of the track (starting at trackStart) where the two reads' data differ, mapped
// back from 32 kHz to the disc's 44.1 kHz sectors (to within a sector at either end); data one
// read has and the other lacks counts as differing. Adjacent ranges are joined.
std::vector<SectorRange> DifferingSectors(const DataBlocks& a, const DataBlocks& b, std::int32_t trackStart);

// The union of `ranges`, in order, overlapping and adjacent ranges joined.
std::vector<SectorRange> JoinRanges(std::vector<SectorRange> ranges);
