#include "ripper/offset_finder.h"

namespace {

constexpr std::uint32_t kFrameSamples = 588;
constexpr std::uint32_t kFrame450 = 450 * kFrameSamples;

// The v1 sum of samples[at + p - 1] x p over the window's positions, computed outright.
std::uint32_t V1At(std::span<const std::uint32_t> samples, std::size_t at, platform::AccurateRipWindow window) {
  std::uint32_t sum = 0;
  for (std::uint32_t p = window.first; p <= window.last && p != 0; ++p) sum += samples[at + p - 1] * p;
  return sum;
}

}  // namespace

std::vector<std::uint32_t> SlidV1Sums(std::span<const std::uint32_t> samples, platform::AccurateRipWindow window) {
  std::vector<std::uint32_t> sums;
  if (samples.size() < 2 * kMostShift) return sums;
  const std::size_t trackSamples = samples.size() - 2 * kMostShift;
  if (window.first > window.last || window.first == 0 || window.last > trackSamples) return std::vector<std::uint32_t>(kShifts, 0);
  sums.reserve(kShifts);
  // At shift k the window's position p is samples[k + 5880 + p - 1]. Moving to k + 1, every
  // sample's position drops by one (the window's plain sum is taken off), the first one leaves
  // and the one after the last comes in at position last: all modulo 2^32, as the sum is.
  std::uint32_t sum = V1At(samples, 0, window);
  std::uint32_t plain = 0;
  for (std::uint32_t p = window.first; p <= window.last; ++p) plain += samples[p - 1];
  sums.push_back(sum);
  for (std::size_t at = 0; at + 1 < kShifts; ++at) {
    const std::uint32_t out = samples[at + window.first - 1];
    const std::uint32_t in = samples[at + window.last];
    plain = plain - out + in;
    sum = sum - out * window.first + in * (window.last + 1) - plain;
    sums.push_back(sum);
  }
  return sums;
}

std::vector<std::uint32_t> SlidFrame450Sums(std::span<const std::uint32_t> samples) {
  if (samples.size() < 2 * kMostShift || samples.size() - 2 * kMostShift < kFrame450 + kFrameSamples) return {};
  // Frame 450 alone, as a track of its own whose samples start 450 frames in.
  return SlidV1Sums(samples.subspan(kFrame450, kFrameSamples + 2 * kMostShift), {1, kFrameSamples});
}

std::map<std::int32_t, std::set<std::size_t>> AgreeingShifts(const std::vector<SlidTrack>& tracks,
                                                             const std::vector<AccurateRipSubmission>& response,
                                                             std::size_t agreeing) {
  std::map<std::int32_t, std::set<std::size_t>> found;
  for (const SlidTrack& track : tracks) {
    std::set<std::uint32_t> sums, frames;
    for (const AccurateRipSubmission& submission : response) {
      if (track.entry >= submission.tracks.size()) continue;
      const AccurateRipEntry& entry = submission.tracks[track.entry];
      if (entry.confidence == 0) continue;
      sums.insert(entry.checksum);
      frames.insert(entry.frame450);
    }
    for (std::size_t i = 0; i < kShifts; ++i) {
      const bool sum = i < track.v1.size() && track.v1[i] != 0 && sums.contains(track.v1[i]);
      const bool frame = i < track.frame450.size() && track.frame450[i] != 0 && frames.contains(track.frame450[i]);
      if (sum || frame) found[static_cast<std::int32_t>(i) - kMostShift].insert(track.entry);
    }
  }
  std::erase_if(found, [&](const auto& shift) { return shift.second.size() < agreeing; });
  return found;
}
