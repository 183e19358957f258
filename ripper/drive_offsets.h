// AccurateRip's list of drive read offsets (DriveOffsets.bin): records of 69 bytes, each a
// little-endian signed 16-bit correction in stereo samples, then the drive's name as
// "VENDOR - MODEL" padded with NULs (the bytes after the name's first NUL are not read).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/disc/disc.h"
#include "platform/result.h"

inline constexpr std::size_t kDriveOffsetRecordBytes = 69;
// The most of such a file read: the published list is far smaller.
inline constexpr std::size_t kMostDriveOffsetBytes = 4 << 20;

struct DriveOffsetEntry {
  std::int32_t correction = 0;  // stereo samples, as SONDRIFT_READ_OFFSET takes it
  std::string vendor;           // before " - ", trimmed
  std::string model;            // after it, trimmed
};

// The records of `bytes`; a one-line reason when they are not whole records.
platform::Result<std::vector<DriveOffsetEntry>> ParseDriveOffsets(std::span<const std::uint8_t> bytes);

// ParseDriveOffsets over the file at `path` (at most kMostDriveOffsetBytes); a reason naming what
// is wrong with it.
platform::Result<std::vector<DriveOffsetEntry>> ReadDriveOffsets(const std::string& path);

// The correction of the entry whose vendor and model are the drive's INQUIRY vendor and model
// (letters' case and runs of spaces aside); none for a drive that names neither, or no entry.
std::optional<std::int32_t> DriveCorrection(const std::vector<DriveOffsetEntry>& table, const disc::DriveIdentity& drive);
