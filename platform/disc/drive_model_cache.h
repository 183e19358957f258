// The drive model's cache: the last N sectors its drive read from the disc, each as it was
// delivered (its bytes, its C2 pointers, or the failure it gave), so that a re-read of any of
// them is answered from the cache without reaching the disc, as a drive's own cache answers.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <vector>

#include "platform/disc/disc.h"

namespace disc {

struct CachedSector {
  std::vector<std::uint8_t> bytes;  // 2352, or empty for a failure
  std::vector<std::uint8_t> c2;     // its C2 pointers, or empty
  DriveStatus status;
};

class DriveModelCache {
 public:
  explicit DriveModelCache(std::uint32_t sectors = 0) : capacity_(sectors) {}

  // The cached sector asked for as `lsn`, or nullptr.
  const CachedSector* Find(std::int32_t lsn) const;
  // Keeps a sector read from the disc, dropping the oldest beyond the capacity (nothing with 0).
  void Keep(std::int32_t lsn, CachedSector sector);

 private:
  std::uint32_t capacity_;
  std::map<std::int32_t, CachedSector> sectors_;
  std::deque<std::int32_t> order_;  // oldest first
};

}  // namespace disc
