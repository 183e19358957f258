#include "ripper/musicbrainz_id.h"

#include <discid/discid.h>

#include <array>
#include <memory>

namespace {

constexpr std::int32_t kLeadInSectors = 150;        // 00:02.00, before logical sector 0
constexpr std::int32_t kSessionGapSectors = 11400;  // lead-out, lead-in and pregap between sessions

struct FreeDiscId {
  void operator()(DiscId* disc) const { discid_free(disc); }
};

}  // namespace

std::int32_t AudioLeadOut(const Album& album) {
  std::size_t end = album.tracks.size();
  while (end > 0 && !album.tracks[end - 1].audio) --end;
  if (end == 0 || end == album.tracks.size()) return album.leadOut;
  const AlbumTrack& lastAudio = album.tracks[end - 1];
  const AlbumTrack& data = album.tracks[end];
  // The disc reports its sessions: the audio ends at the lead-out of its own session.
  if (data.session != lastAudio.session)
    for (const std::int32_t leadOut : album.sessionLeadOuts)
      if (lastAudio.start < leadOut) return leadOut;
  // One session reported, a data track after the audio: an enhanced CD read without its
  // sessions, as libdiscid reads every drive, whose audio ends 11400 sectors before the data
  // track; an image without that gap ends it where the data track starts.
  const std::int32_t inferred = data.start - kSessionGapSectors;
  return inferred > lastAudio.start ? inferred : data.start;
}

platform::Result<MusicBrainzId> MusicBrainzDiscId(const Album& album) {
  std::size_t end = album.tracks.size();
  while (end > 0 && !album.tracks[end - 1].audio) --end;
  if (end == 0) return platform::Failure{"the disc has no audio tracks"};
  const std::int32_t leadOut = AudioLeadOut(album);
  std::array<int, 100> offsets{};
  offsets[0] = leadOut + kLeadInSectors;
  const int first = album.tracks.front().number;
  const int last = album.tracks[end - 1].number;
  for (std::size_t i = 0; i < end; ++i) {
    const int number = album.tracks[i].number;
    if (number < 1 || number > 99) return platform::Failure{"a track number outside 1 to 99"};
    offsets[static_cast<std::size_t>(number)] = album.tracks[i].start + kLeadInSectors;
  }
  const std::unique_ptr<DiscId, FreeDiscId> disc(discid_new());
  if (!disc || !discid_put(disc.get(), first, last, offsets.data()))
    return platform::Failure{"libdiscid refuses the table of contents"};
  return MusicBrainzId{discid_get_id(disc.get()), discid_get_submission_url(disc.get())};
}
