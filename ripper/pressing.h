// Another pressing of the same disc: its tracks carry the same audio shifted by some samples, so
// a track whose sums do not match at the drive's offset may match at another. Version 1 sums are
// slid over every shift of -5880 to +5880 samples (OffsetFinder); version 2 sums cannot be slid
// (their high halves do not shift linearly), so they are computed outright at the shifts where
// the track's frame 450 sum meets an entry's offset-finding checksum, and at those v1 found.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/accuraterip.h"
#include "ripper/accuraterip_response.h"

struct PressingMatch {
  std::int32_t shift = 0;   // samples against the drive's offset: the pressing offset
  int version = 1;          // 2 when the v2 sum matched
  unsigned confidence = 0;  // the confidences of the entries that matched, summed
};

// The match of the track at `entry` of the response's submissions, its samples with 5880 more on
// each side in `samples` (as SlidV1Sums takes them), at a shift other than 0; v2 before v1, then
// the higher confidence, then the smaller shift. None when no entry of confidence above 0 matches.
// v2 is also computed at the shifts `alsoAt` (those other tracks of the disc matched at), which
// finds the v2 entry of a track too short to have a frame 450.
std::optional<PressingMatch> FindPressing(std::span<const std::uint32_t> samples, platform::AccurateRipWindow window,
                                          const std::vector<AccurateRipSubmission>& response, std::size_t entry,
                                          std::span<const std::int32_t> alsoAt = {});
