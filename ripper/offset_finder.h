// A drive's read offset found from the disc's audio and an AccurateRip response: the audio is
// read once with 5880 samples of margin on each side of every track, and each track's v1 sum and
// the v1 sum of its frame 450 (the response's offset-finding checksum) are slid over every shift
// from -5880 to +5880 samples without reading again. A shift is the drive's read offset as
// AccurateRip lists it: at shift N, the track's sample i is the margin's sample N + i.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "platform/accuraterip.h"
#include "ripper/accuraterip_response.h"

inline constexpr std::int32_t kMostShift = 5880;
inline constexpr std::size_t kShifts = 2 * kMostShift + 1;

// The v1 sum at every shift, index shift + 5880, of a track whose window is `window`; `samples`
// holds the track's samples (little-endian words, left in the low half) with 5880 more on each
// side, so that its size is the track's samples plus 11760.
std::vector<std::uint32_t> SlidV1Sums(std::span<const std::uint32_t> samples, platform::AccurateRipWindow window);

// The v1 sum of frame 450 (the track's samples 450 x 588 + 1 to 451 x 588, positions 1 to 588)
// at every shift, as SlidV1Sums takes `samples`; empty for a track too short to have that frame.
std::vector<std::uint32_t> SlidFrame450Sums(std::span<const std::uint32_t> samples);

// One track's slid sums.
struct SlidTrack {
  std::size_t entry = 0;               // the track's entry in each submission
  std::vector<std::uint32_t> v1;       // SlidV1Sums
  std::vector<std::uint32_t> frame450; // SlidFrame450Sums
};

// Each shift at which at least `agreeing` tracks match an entry of a submission (its checksum
// the slid v1 sum, or its frame 450 checksum the slid frame 450 sum, with confidence above 0),
// with the entries of those tracks; in order of shift.
std::map<std::int32_t, std::set<std::size_t>> AgreeingShifts(const std::vector<SlidTrack>& tracks,
                                                             const std::vector<AccurateRipSubmission>& response,
                                                             std::size_t agreeing = 2);
