// The drive probe's reads: sectors read through the Disc seam as the drive delivers them, with
// the C2 pointers it gave, and a walk through a stretch of the disc that reads sectors the probe
// has not read lately, so that each lands in the drive's cache anew (or shows that the cache holds
// more than the stretch).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/disc/disc.h"

namespace probe {

// What one read of sectors delivered: their bytes (2352 a sector) and C2 pointers (294 a sector;
// empty when the drive gave none).
struct Delivered {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> c2;
};

// Sectors first..first+count-1 in one request; the drive's status when it fails.
struct ReadOutcome {
  disc::DriveStatus status;
  Delivered delivered;
};
ReadOutcome ReadRun(disc::Disc& disc, std::int32_t first, std::uint32_t count);

// Sectors [first, end) walked in order and round again: Read(n) reads the next n of them in
// requests of a few sectors each. A sector comes round again only after every other sector of the
// stretch was read, so that a cache smaller than the stretch no longer holds it then.
class Walk {
 public:
  // The walk from `next` (first when it lies outside the stretch).
  Walk(disc::Disc& disc, std::int32_t first, std::int32_t end, std::int32_t next = 0)
      : disc_(disc), first_(first), end_(end), next_(next > first && next < end ? next : first) {}
  // The sectors of the stretch.
  std::uint32_t Length() const { return static_cast<std::uint32_t>(end_ - first_); }
  // Reads the next n sectors; false when a read fails.
  bool Read(std::uint64_t n);
  // The sector the next read starts at.
  std::int32_t Next() const { return next_; }

 private:
  disc::Disc& disc_;
  std::int32_t first_;
  std::int32_t end_;
  std::int32_t next_;
};

// "sector not found", "read fault", ... : a failed read's code in words.
const char* DriveErrorText(disc::DriveError error);

}  // namespace probe
