#include "ripper/disc_info.h"

#include <discid/discid.h>

#include <array>
#include <memory>
#include <sstream>

#include "platform/console/play_time.h"
#include "ripper/disc_ids.h"
#include "ripper/playlists.h"

namespace {

constexpr std::int32_t kLeadInSectors = 150;            // 00:02.00, before logical sector 0
constexpr std::int32_t kSessionGapSectors = 11400;      // lead-out, lead-in and pregap between sessions

struct FreeDiscId {
  void operator()(DiscId* disc) const { discid_free(disc); }
};

std::string Flags(std::uint8_t control) {
  std::string flags;
  if (control & 0x02) flags += " DCP";
  if (control & 0x08) flags += " 4CH";
  if (control & 0x01) flags += " PRE";
  return flags.empty() ? "none" : flags.substr(1);
}

std::string Sectors(std::int64_t sectors) {
  return std::to_string(sectors) + " (" + console::PlayTime(static_cast<std::uint64_t>(sectors < 0 ? 0 : sectors)) + ")";
}

void TrackLines(std::ostringstream& out, const AlbumTrack& track) {
  char number[8];
  std::snprintf(number, sizeof number, "%02d", track.number);
  const std::int32_t pregap = track.pregapStart >= 0 && track.pregapStart <= track.start ? track.start - track.pregapStart : -1;
  out << "track " << number << "  " << (track.audio ? "audio" : "data ") << "  start " << Sectors(track.start)
      << "  length " << Sectors(track.sectors) << "  pregap " << (pregap < 0 ? std::string("unknown") : Sectors(pregap))
      << "  flags " << Flags(track.control) << "\n";
  const std::string title = FieldText(track.text.title), performer = FieldText(track.text.performer);
  if (!title.empty()) out << "          title \"" << title << "\"\n";
  if (!performer.empty()) out << "          performer \"" << performer << "\"\n";
  const std::string isrc = FieldText(track.text.isrc);
  if (!isrc.empty()) out << "          ISRC " << isrc << "\n";
}

}  // namespace

platform::Result<MusicBrainzId> MusicBrainzDiscId(const Album& album) {
  std::size_t end = album.tracks.size();
  while (end > 0 && !album.tracks[end - 1].audio) --end;
  if (end == 0) return platform::Failure{"the disc has no audio tracks"};
  std::int32_t leadOut = album.leadOut;
  if (end < album.tracks.size()) {
    // An image keeps no gap between the sessions: its data track then starts where the audio ends.
    leadOut = album.tracks[end].start - kSessionGapSectors;
    if (leadOut <= album.tracks[end - 1].start) leadOut = album.tracks[end].start;
  }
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

std::string DiscInfoText(const Album& album, const std::string& disc) {
  std::ostringstream out;
  out << "disc " << disc << "\n";
  out << "catalog " << (album.catalog.empty() ? "none" : album.catalog) << "\n";
  if (const std::string title = FieldText(album.title); !title.empty()) out << "title \"" << title << "\"\n";
  if (const std::string performer = FieldText(album.performer); !performer.empty())
    out << "performer \"" << performer << "\"\n";
  std::size_t data = 0;
  for (const AlbumTrack& track : album.tracks) data += track.audio ? 0 : 1;
  // The table of contents tells no sessions: a data track after the audio is an enhanced CD's second.
  const bool enhanced = !album.tracks.back().audio && data < album.tracks.size();
  out << "tracks " << album.tracks.front().number << " to " << album.tracks.back().number << ", "
      << album.tracks.size() - data << " audio, " << data << " data; "
      << (enhanced ? "sessions 2 (the data after the audio: an enhanced CD)" : "sessions 1") << "\n";
  for (const AlbumTrack& track : album.tracks) TrackLines(out, track);
  out << "lead-out  start " << Sectors(album.leadOut) << "\n";
  if (album.hidden)
    out << "hidden track: " << album.hidden->sectors << " sectors ("
        << console::PlayTime(album.hidden->sectors) << ") of audio before track 01 (its pregap)\n";
  else
    out << "hidden track: none\n";
  std::vector<TocTrack> toc;
  for (const AlbumTrack& track : album.tracks) toc.push_back({track.start, track.audio});
  const DiscIds ids = ComputeDiscIds(toc, album.leadOut);
  const platform::Result<MusicBrainzId> musicBrainz = MusicBrainzDiscId(album);
  if (musicBrainz.ok())
    out << "MusicBrainz disc ID " << musicBrainz->id << "\nMusicBrainz lookup " << musicBrainz->lookupUrl << "\n";
  else
    out << "MusicBrainz disc ID none: " << musicBrainz.error() << "\n";
  out << "freedb disc ID " << HexId(ids.freedb) << "\n";
  out << "AccurateRip " << AccurateRipFileName(ids) << "\n";
  return out.str();
}
