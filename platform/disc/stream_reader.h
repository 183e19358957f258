// Reads a disc's continuous byte stream from any byte, for the wrappers that shift what a raw
// read delivers: the drive model's displacements and the read offset correction. A read of
// sectors [first, first + count) shifted by `displacement` bytes delivers the stream from byte
// first x 2352 - displacement on, count x 2352 bytes (displacement > 0: from before the asked
// sector). The asked sectors must be on the disc: if the disc fails them, the read fails as it
// does; bytes that only the shift takes from outside the disc come back as zeros. Where the read
// came from one read of the disc that gave C2 pointers, those of the bytes delivered are kept.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/disc/disc.h"

namespace disc {

// Where a shifted read's bytes come from: sectors s0..s1 of the disc, from byte skip of s0.
struct Placement {
  std::int64_t s0;
  std::int64_t skip;  // 0..2351
  std::int64_t s1;
};
Placement PlaceRead(std::int32_t first, std::uint32_t count, std::int64_t displacement);

class StreamReader {
 public:
  // Fills out (at least count x 2352 bytes; kGeneralFailure when shorter) as the header says.
  DriveStatus Read(Disc& disc, std::int32_t first, std::uint32_t count, std::int64_t displacement,
                   std::span<std::uint8_t> out);
  // The C2 pointers of the bytes the latest Read delivered (a bit for each, the first in bit 7),
  // moved with them from where the disc's read gave them; empty where it gave none, or where the
  // bytes came from more than one read (near the disc's ends).
  std::span<const std::uint8_t> LastC2Pointers() const { return pointers_; }

 private:
  DriveStatus ReadNearTheEdges(Disc& disc, std::int32_t first, std::uint32_t count, const Placement& at,
                               std::span<std::uint8_t> out);
  std::span<std::uint8_t> Scratch(std::size_t bytes);

  std::vector<std::uint8_t> scratch_;
  std::vector<std::uint8_t> pointers_;
};

}  // namespace disc
