/*
 * Reads a track with kMarginSectors extra on each side, so that its checksum can be tried at
 * shifted read offsets, and gives the window of samples AccurateRip counts. The buffer starts as
 * silence and ReadSamples overwrites only what it reads, so margins that lie off the disc or
 * cannot be read stay zero, while an unreadable sector of the track itself fails the whole read.
 */
#include "ripper/track_margins.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ripper/offset_finder.h"

namespace {

static_assert(kMarginSectors * 588 == kMostShift, "the margins hold every shift tried");

constexpr std::uint32_t kSectorSamples = 588;
constexpr std::uint32_t kChunkSectors = 75;

// Sectors first..first+count-1 as samples into `out`, the first and last kMarginSectors of them
// the margins (see ReadTrackWithMargins).
platform::Result<bool> ReadSamples(disc::Disc& disc, std::int32_t first, std::uint32_t count, std::int32_t end,
                                   std::span<std::uint32_t> out) {
  std::vector<std::uint8_t> raw(kChunkSectors * disc::kRawSectorBytes);
  for (std::uint32_t done = 0; done < count;) {
    const std::int32_t at = first + static_cast<std::int32_t>(done);
    // Margins go one sector at a time, so a bad one silences only itself. The track goes in chunks
    // that stop where the last margin begins: 200 sectors are read as 75, 75 and 50.
    const bool margin = done < kMarginSectors || done >= count - kMarginSectors;
    std::uint32_t n = margin ? 1 : std::min(kChunkSectors, count - kMarginSectors - done);
    // A track starting at sector 0 has its first margin at negative sectors, which are skipped and
    // stay silent.
    if (at >= 0 && at < end) {
      n = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(end - at));
      const disc::DriveStatus status = disc.ReadSectors(at, n, raw);
      if (status.ok()) std::memcpy(out.data() + done * kSectorSamples, raw.data(), n * disc::kRawSectorBytes);
      else if (!margin) return platform::Failure{"sector " + std::to_string(at) + " cannot be read"};
    }
    done += n;
  }
  return true;
}

}  // namespace

platform::Result<std::vector<std::uint32_t>> ReadTrackWithMargins(disc::Disc& disc, const Album& album,
                                                                  std::size_t place) {
  const AlbumTrack& track = album.tracks[place];
  const std::uint32_t sectors = track.sectors + 2 * kMarginSectors;
  std::vector<std::uint32_t> samples(static_cast<std::size_t>(sectors) * kSectorSamples, 0);
  const std::size_t session = static_cast<std::size_t>(track.session);
  // Sessions count from 1. Ending at the session's own lead-out keeps the margin after its last
  // track from reading on past it; a session number without an entry falls back to the disc's
  // lead-out.
  const std::int32_t end =
      session >= 1 && session <= album.sessionLeadOuts.size() ? album.sessionLeadOuts[session - 1] : album.leadOut;
  const platform::Result<bool> read = ReadSamples(disc, track.start - kMarginSectors, sectors, end, samples);
  if (!read.ok()) return read.failure();
  return samples;
}

platform::AccurateRipWindow AccurateRipWindowOfTrack(const Album& album, std::size_t place) {
  const auto audio = [](const AlbumTrack& t) { return t.audio; };
  const auto firstAudio = std::find_if(album.tracks.begin(), album.tracks.end(), audio);
  const auto lastAudio = std::find_if(album.tracks.rbegin(), album.tracks.rend(), audio);
  const AlbumTrack& track = album.tracks[place];
  // First and last are meant among audio tracks: with a data track 1, track 2 can be the first.
  // The addresses are compared, so track must stay a reference, and the album needs at least one
  // audio track.
  return platform::AccurateRipWindowOf(track.sectors * kSectorSamples, &*firstAudio == &track, &*lastAudio == &track);
}
