/*
 * Builds the --info report as one string, from an album already read. DiscInfoText writes the
 * disc's own lines and calls a helper for each track and for the sessions, all appending to the
 * same stream, so the order of calls is the order of the report. The IDs come last, and one that
 * cannot be had is told as "none" with its reason instead of ending the report.
 */
#include "ripper/disc_info.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform/console/play_time.h"
#include "ripper/ctdb_ids.h"
#include "ripper/disc_ids.h"
#include "ripper/drive_name.h"
#include "ripper/musicbrainz_id.h"
#include "ripper/playlists.h"

namespace {

// Each name is added with a leading space and the first space is cut off at the end, so 0x03 gives
// "DCP PRE". Bits not tested here are left untold: 0x04 alone gives "none".
std::string Flags(std::uint8_t control) {
  std::string flags;
  if (control & 0x02) flags += " DCP";
  if (control & 0x08) flags += " 4CH";
  if (control & 0x01) flags += " PRE";
  return flags.empty() ? "none" : flags.substr(1);
}

// A negative count is printed as it is, but timed as 0: cast to unsigned it would become an
// enormous time.
std::string Sectors(std::int64_t sectors) {
  return std::to_string(sectors) + " (" + console::PlayTime(static_cast<std::uint64_t>(sectors < 0 ? 0 : sectors)) + ")";
}

void TrackLines(std::ostringstream& out, const AlbumTrack& track) {
  char number[8];
  std::snprintf(number, sizeof number, "%02d", track.number);
  // -1 stands for unknown: the pregap's start is negative or lies after the track's start. A
  // pregap from 1000 to a start of 1150 is 150 sectors; equal positions give a known pregap of 0.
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

// "sessions N" as the disc reports them, with a note where one session is reported but a data
// track follows the audio (an enhanced CD whose sessions the drive or image does not tell).
std::string SessionsText(const Album& album) {
  const std::size_t sessions = album.sessionLeadOuts.size() < 2 ? 1 : album.sessionLeadOuts.size();
  std::string text = "sessions " + std::to_string(sessions);
  // The last track alone does not settle it: a disc of data tracks only has no audio for the data
  // to follow, and gets no note.
  const bool trailingData = !album.tracks.back().audio &&
                            std::any_of(album.tracks.begin(), album.tracks.end(), [](const AlbumTrack& t) { return t.audio; });
  if (sessions == 1 && trailingData) text += " (a data track after the audio: its IDs count the audio as an enhanced CD's first session)";
  return text;
}

// One line per session of a disc of several: its tracks and its lead-out.
void SessionLines(std::ostringstream& out, const Album& album) {
  if (album.sessionLeadOuts.size() < 2) return;
  for (std::size_t i = 0; i < album.sessionLeadOuts.size(); ++i) {
    const int session = static_cast<int>(i + 1);
    // 0 means no track of this session was found yet, so a session without tracks keeps the text
    // "no tracks".
    int first = 0, last = 0;
    for (const AlbumTrack& track : album.tracks)
      if (track.session == session) {
        if (first == 0) first = track.number;
        last = track.number;
      }
    char tracks[24] = "no tracks";
    if (first != 0) std::snprintf(tracks, sizeof tracks, "tracks %02d to %02d", first, last);
    out << "session " << session << "  " << tracks << "  lead-out " << Sectors(album.sessionLeadOuts[i]) << "\n";
  }
}

}  // namespace

// The album must have at least one track, as the first and last are read unchecked. Audio is not
// needed: PlanRip calls this before it refuses a disc without audio tracks.
std::string DiscInfoText(const Album& album, const std::string& disc) {
  std::ostringstream out;
  out << "disc " << disc << ": " << SourceText(album) << "\n";
  out << "catalog " << (album.catalog.empty() ? "none" : album.catalog) << "\n";
  if (const std::string title = FieldText(album.title); !title.empty()) out << "title \"" << title << "\"\n";
  if (const std::string performer = FieldText(album.performer); !performer.empty())
    out << "performer \"" << performer << "\"\n";
  std::size_t data = 0;
  for (const AlbumTrack& track : album.tracks) data += track.audio ? 0 : 1;
  out << "tracks " << album.tracks.front().number << " to " << album.tracks.back().number << ", "
      << album.tracks.size() - data << " audio, " << data << " data; " << SessionsText(album) << "\n";
  for (const AlbumTrack& track : album.tracks) TrackLines(out, track);
  SessionLines(out, album);
  out << "lead-out  start " << Sectors(album.leadOut) << "\n";
  if (album.hidden)
    out << "hidden track: " << album.hidden->sectors << " sectors ("
        << console::PlayTime(album.hidden->sectors) << ") of audio before track 01 (its pregap)\n";
  else
    out << "hidden track: none\n";
  const DiscIds ids = AlbumDiscIds(album);
  const platform::Result<MusicBrainzId> musicBrainz = MusicBrainzDiscId(album);
  if (musicBrainz.ok())
    out << "MusicBrainz disc ID " << musicBrainz->id << "\nMusicBrainz lookup " << musicBrainz->lookupUrl << "\n";
  else
    out << "MusicBrainz disc ID none: " << musicBrainz.error() << "\n";
  out << "freedb disc ID " << HexId(ids.freedb) << "\n";
  out << "AccurateRip " << AccurateRipFileName(ids) << "\n";
  const std::string ctdb = CtdbTocId(album);
  out << "CTDB TOC ID " << (ctdb.empty() ? "none: no audio tracks" : ctdb) << "\n";
  return out.str();
}
