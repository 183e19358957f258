/*
 * Finds the shift at which a track's audio gives the sums of a response's entries. The entries
 * with confidence are picked out first; the slid sums then name the shifts worth a closer look,
 * and the costly pass over the whole track runs only at those. Confidences are added up by shift
 * and version, and the best shift is chosen from these totals.
 */
#include "ripper/pressing.h"

#include <cstdlib>
#include <map>
#include <set>

#include "ripper/offset_finder.h"

namespace {

struct Sums {
  std::uint32_t v1 = 0, v2 = 0;
};

// Both sums outright at `shift`.
Sums SumsAt(std::span<const std::uint32_t> samples, platform::AccurateRipWindow window, std::int32_t shift) {
  platform::AccurateRipSums sums;
  // Shift -5880 starts at index 0 and +5880 at 11760, where the track's last sample is the
  // buffer's last, so a shift outside that range would read beyond the samples.
  const std::size_t at = static_cast<std::size_t>(kMostShift + shift);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples.data() + at);
  platform::UpdateAccurateRip(sums, std::span<const std::uint8_t>(bytes, (samples.size() - 2 * kMostShift) * 4), 1,
                              window);
  return {sums.V1(), sums.V2()};
}

// A full tie is not better. The maps run from the lowest shift up, so of -12 and +12 with equal
// confidence -12 stays.
bool Better(const PressingMatch& a, const std::optional<PressingMatch>& b) {
  if (!b) return true;
  if (a.version != b->version) return a.version > b->version;
  if (a.confidence != b->confidence) return a.confidence > b->confidence;
  return std::abs(a.shift) < std::abs(b->shift);
}

}  // namespace

std::optional<PressingMatch> FindPressing(std::span<const std::uint32_t> samples, platform::AccurateRipWindow window,
                                          const std::vector<AccurateRipSubmission>& response, std::size_t entry,
                                          std::span<const std::int32_t> alsoAt) {
  std::vector<AccurateRipEntry> entries;
  for (const AccurateRipSubmission& submission : response)
    if (entry < submission.tracks.size() && submission.tracks[entry].confidence > 0)
      entries.push_back(submission.tracks[entry]);
  // With fewer samples than the two margins, the unsigned length in SumsAt would wrap round to a
  // huge one.
  if (entries.empty() || samples.size() < 2 * kMostShift) return std::nullopt;
  const std::vector<std::uint32_t> v1 = SlidV1Sums(samples, window);
  const std::vector<std::uint32_t> frames = SlidFrame450Sums(samples);
  // Each shift's confidence by version: v1 from the slid sums, v2 outright where frame 450 or
  // v1 points.
  std::map<std::int32_t, unsigned> byV1, byV2;
  std::set<std::int32_t> candidates;
  for (std::size_t i = 0; i < kShifts; ++i) {
    const std::int32_t shift = static_cast<std::int32_t>(i) - kMostShift;
    if (shift == 0) continue;
    for (const AccurateRipEntry& e : entries) {
      // A sum of 0 is passed over: silence gives 0 at every shift and would match an entry of 0
      // everywhere.
      if (i < v1.size() && v1[i] != 0 && v1[i] == e.checksum) byV1[shift] += e.confidence, candidates.insert(shift);
      // Frame 450 is one sector of the track, so meeting it only names a shift to try and adds no
      // confidence.
      if (i < frames.size() && frames[i] != 0 && frames[i] == e.frame450) candidates.insert(shift);
    }
  }
  for (const std::int32_t shift : alsoAt)
    if (shift != 0 && shift >= -kMostShift && shift <= kMostShift) candidates.insert(shift);
  // The set holds a shift once however many entries point at it, so no confidence is counted twice
  // for one entry.
  for (const std::int32_t shift : candidates) {
    const Sums sums = SumsAt(samples, window, shift);
    for (const AccurateRipEntry& e : entries)
      if (sums.v2 == e.checksum) byV2[shift] += e.confidence;
  }
  std::optional<PressingMatch> best;
  for (const auto& [shift, confidence] : byV2)
    if (const PressingMatch m{shift, 2, confidence}; Better(m, best)) best = m;
  for (const auto& [shift, confidence] : byV1)
    if (const PressingMatch m{shift, 1, confidence}; Better(m, best)) best = m;
  return best;
}
