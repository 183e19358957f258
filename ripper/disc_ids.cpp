/*
 * Derives the disc IDs by arithmetic on sector numbers alone. AlbumDiscIds reduces an album to
 * starts and audio flags for ComputeDiscIds; the naming functions then format its result through
 * HexId.
 */
#include "ripper/disc_ids.h"

#include <cstdio>

namespace {

constexpr std::int32_t kLeadInSectors = 150;  // 00:02.00, before logical sector 0
constexpr std::int32_t kSectorsPerSecond = 75;

unsigned DigitSum(std::int64_t n) {
  unsigned sum = 0;
  for (; n > 0; n /= 10) sum += static_cast<unsigned>(n % 10);
  return sum;
}

}  // namespace

DiscIds ComputeDiscIds(const std::vector<TocTrack>& tracks, std::int32_t leadOut) {
  DiscIds ids;
  std::uint32_t position = 0;
  unsigned digits = 0;
  for (const TocTrack& track : tracks) {
    // Stands before the data-track skip because freedb counts data tracks too. Start 975 is second
    // 15, adding 6.
    digits += DigitSum((track.start + kLeadInSectors) / kSectorsPerSecond);
    if (!track.audio) continue;
    const auto start = static_cast<std::uint32_t>(track.start);
    ids.accurateRip1 += start;
    ids.accurateRip2 += (start == 0 ? 1u : start) * ++position;
  }
  ids.audioTracks = position;
  ids.accurateRip1 += static_cast<std::uint32_t>(leadOut);
  ids.accurateRip2 += static_cast<std::uint32_t>(leadOut) * (position + 1);
  const std::int32_t first = tracks.empty() ? 0 : tracks.front().start;
  // Each time is cut to whole seconds before subtracting: start 32 and lead-out 330000 give 4402 -
  // 2 = 4400, where dividing the difference would give 4399.
  const std::int32_t seconds =
      (leadOut + kLeadInSectors) / kSectorsPerSecond - (first + kLeadInSectors) / kSectorsPerSecond;
  // Starts 0, 975 and 1725 with lead-out 2325 have digit sum 15, 31 seconds and 3 tracks:
  // 0f001f03.
  ids.freedb = (digits % 255) << 24 | (static_cast<std::uint32_t>(seconds) & 0xffff) << 8 |
               static_cast<std::uint32_t>(tracks.size() & 0xff);
  return ids;
}

std::string HexId(std::uint32_t id) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(id));
  return text;
}

DiscIds AlbumDiscIds(const Album& album) {
  std::vector<TocTrack> toc;
  for (const AlbumTrack& track : album.tracks) toc.push_back({track.start, track.audio});
  return ComputeDiscIds(toc, album.leadOut);
}

std::string AccurateRipFileName(const DiscIds& ids) {
  char count[8];
  std::snprintf(count, sizeof count, "%03u", ids.audioTracks % 1000);
  return "dBAR-" + std::string(count) + "-" + HexId(ids.accurateRip1) + "-" + HexId(ids.accurateRip2) + "-" +
         HexId(ids.freedb) + ".bin";
}

std::string AccurateRipServerPath(const DiscIds& ids) {
  const std::string id1 = HexId(ids.accurateRip1);
  // HexId pads to eight digits, so these indexes always exist.
  return std::string{id1[7], '/', id1[6], '/', id1[5], '/'} + AccurateRipFileName(ids);
}
