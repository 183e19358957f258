/*
 * Keeps sectors in a map by number beside a queue of their arrival order, from which the oldest
 * leave first.
 */
#include "platform/disc/drive_model_cache.h"

#include <utility>

namespace disc {

const CachedSector* DriveModelCache::Find(std::int32_t lsn) const {
  const auto found = sectors_.find(lsn);
  return found == sectors_.end() ? nullptr : &found->second;
}

void DriveModelCache::Keep(std::int32_t lsn, CachedSector sector) {
  if (capacity_ == 0) return;
  // Keeping a held sector again replaces its data but not its age; order_ lists each number once.
  if (sectors_.insert_or_assign(lsn, std::move(sector)).second) order_.push_back(lsn);
  while (order_.size() > capacity_) {
    sectors_.erase(order_.front());
    order_.pop_front();
  }
}

}  // namespace disc
