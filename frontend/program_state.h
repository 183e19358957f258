// What SONDRIFT keeps for its one run: the drive, the disc's track range and the track table.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Start addresses (Red Book) indexed by track number, from the first track to one past the last;
// the entry behind the last track holds the lead-out, so every track ends where the next entry
// begins.
class TrackTable {
 public:
  // Entries for nFirst..nLast + 1. When the disc reports a last track more than one below the
  // first, the table has no entries at all.
  TrackTable(std::uint8_t nFirst, std::uint8_t nLast)
      : nFirst_(nFirst), entries_(EntryCount(nFirst, nLast)) {}

  bool Has(int nTrack) const {
    return nTrack >= nFirst_ && nTrack - nFirst_ < static_cast<int>(entries_.size());
  }
  std::uint32_t& operator[](int nTrack) { return entries_[static_cast<std::size_t>(nTrack - nFirst_)]; }
  std::uint32_t operator[](int nTrack) const { return entries_[static_cast<std::size_t>(nTrack - nFirst_)]; }
  void Release() { entries_.clear(); entries_.shrink_to_fit(); }

 private:
  static std::size_t EntryCount(std::uint8_t nFirst, std::uint8_t nLast) {
    const int n = static_cast<int>(nLast) - static_cast<int>(nFirst) + 2;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  int nFirst_;
  std::vector<std::uint32_t> entries_;
};

struct ProgramState {
  std::uint8_t cDrive = 0;
  std::uint8_t nFirstTrack = 0;
  std::uint8_t nLastTrack = 0;
  std::uint32_t dwLeadOut = 0;
  TrackTable trackTable{0, 0};
  std::array<std::uint8_t, 256> trackControl{};  // each track's control byte, by track number
  // Each directory line's start sector, and behind the last track the lead-out's, as the
  // directory converted them: the notes read them instead of asking KELP again.
  std::array<std::int32_t, 257> trackSector{};
};
