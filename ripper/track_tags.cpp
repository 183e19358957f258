/*
 * Turns a track's log entry into Vorbis comments and writes them to its FLAC copy; the entry must
 * already hold its finished rip and verdict, since both become tags.
 */
#include "ripper/track_tags.h"

#include "ripper/accuraterip_response.h"
#include "ripper/musicbrainz_id.h"
#include "ripper/messages.h"
#include "ripper/playlists.h"

std::vector<files::VorbisComment> TrackTags(const RipLog& log, const TrackLog& entry) {
  const Album& album = *log.album;
  const AlbumTrack& track = TrackOf(album, entry.track);
  const platform::Result<MusicBrainzId> discId = MusicBrainzDiscId(album);
  // The last track's number, not a count: a disc with tracks 3 to 7 gives 7, an empty album 0.
  const int total = album.tracks.empty() ? 0 : album.tracks.back().number;
  // A value the disc lacks, or a disc ID that could not be made, stays in this list as an empty
  // string.
  std::vector<files::VorbisComment> tags = {
      {"TITLE", track.text.title},
      {"ARTIST", track.text.performer.empty() ? album.performer : track.text.performer},
      {"ALBUM", album.title},
      {"ALBUMARTIST", album.performer},
      {"TRACKNUMBER", std::to_string(track.number)},
      {"TRACKTOTAL", std::to_string(total)},
      {"ISRC", track.text.isrc},
      {"BARCODE", album.catalog},
      {"MUSICBRAINZ_DISCID", discId.ok() ? discId->id : std::string()},
  };
  if (entry.rip) {
    tags.push_back({"RIPSTATUS", entry.rip->Status()});
    tags.push_back({"ACCURATERIP", DescribeVerdict(entry.verdict)});
  }
  return tags;
}

void TagTrackCopy(const RipLog& log, const TrackLog& entry) {
  const AlbumTrack& track = TrackOf(*log.album, entry.track);
  // Without a rip there is no last read to ask below, so this test comes first.
  if (!track.copyName.ends_with(".flac") || !entry.rip) return;
  const std::optional<console::RunRecord>& last = entry.rip->Last().summary;
  // A copy left beside an earlier file, or none, is not at the name: that file stays as it was.
  if (!last || !last->copyAudio || !last->copyPartial.empty()) return;
  const std::vector<files::VorbisComment> tags = TrackTags(log, entry);
  // A failure is only told; the caller gets no sign of it.
  if (const platform::Status tagged = files::WriteFlacTags(track.copyName, tags); !tagged.ok()) Tell(tagged.error());
}
