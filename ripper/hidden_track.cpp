/*
 * Searches the sectors before track 1 for a nonzero byte and, on finding one, describes that
 * stretch as an extra track in album.hidden.
 */
#include "ripper/hidden_track.h"

#include <algorithm>
#include <vector>

namespace {

bool HoldsAudio(disc::Disc& disc, std::int32_t end) {
  constexpr std::uint32_t kChunk = 75;
  std::vector<std::uint8_t> sectors(kChunk * disc::kRawSectorBytes);
  for (std::int32_t at = 0; at < end; at += static_cast<std::int32_t>(kChunk)) {
    // The last chunk may be short: an end of 182 gives reads of 75, 75 and 32 sectors.
    const auto count = static_cast<std::uint32_t>(std::min<std::int32_t>(kChunk, end - at));
    const std::span<std::uint8_t> out(sectors.data(), count * disc::kRawSectorBytes);
    // An unreadable chunk proves nothing, so the search moves on to the next.
    if (!disc.ReadSectors(at, count, out).ok()) continue;
    if (std::any_of(out.begin(), out.end(), [](std::uint8_t b) { return b != 0; })) return true;
  }
  return false;
}

}  // namespace

void FindHiddenTrack(disc::Disc& disc, Album& album) {
  if (album.tracks.empty()) return;
  const AlbumTrack& first = album.tracks.front();
  if (first.number != 1 || !first.audio || first.start <= 0 || !HoldsAudio(disc, first.start)) return;
  // Starts as a copy, so fields not reset below keep the first track's values.
  AlbumTrack hidden = first;
  hidden.number = 0;
  hidden.start = 0;
  hidden.sectors = static_cast<std::uint32_t>(first.start);
  hidden.pregapStart = -1;
  hidden.text = {};
  hidden.fileName = hidden.wavName = "TRACK00.wav";
  hidden.copyName.clear();
  album.hidden = std::move(hidden);
}
