/*
 * Builds an Album from a disc in one pass. The table of contents is read first and decides whether
 * there is anything to do; the catalog number, CD-TEXT and drive names fill the album's own
 * fields, then each entry of the table becomes a track with its length, kind and, for audio, WAV
 * name. An unreadable table or one without tracks gives a failure instead.
 */
#include "ripper/album.h"

#include <algorithm>
#include <cstdio>

platform::Result<Album> ReadAlbum(disc::Disc& disc) {
  disc::TableOfContents toc;
  if (!disc.ReadToc(toc).ok()) {
    return platform::Failure{"the drive has no readable disc"};
  }
  Album album;
  const std::string mcn = disc.MediaCatalogNumber();
  if (mcn.size() == 13 && mcn != "0000000000000") album.catalog = mcn;
  const disc::DiscText text = disc.ReadText();
  album.title = text.title;
  album.performer = text.performer;
  album.leadOut = toc.leadOut;
  album.sessionLeadOuts = toc.sessionLeadOuts;
  album.drive = disc.Identity();
  album.deviceNode = disc.DeviceNode();
  if (const std::vector<std::string> files = disc.FilesReadFrom(); album.deviceNode.empty() && !files.empty())
    album.image = files.front();
  for (std::size_t i = 0; i < toc.tracks.size(); ++i) {
    const disc::TrackInfo& info = toc.tracks[i];
    // A track ends where the next begins, or at its session's lead-out when that comes first.
    const std::int32_t next = i + 1 < toc.tracks.size() ? toc.tracks[i + 1].start : toc.leadOut;
    // A start of 1000 with the next track at 20000 and the session's lead-out at 9000 gives end
    // 9000, so 8000 sectors.
    const std::int32_t end = std::min(next, disc::SessionLeadOut(toc, info.start));
    AlbumTrack track;
    track.number = info.number;
    track.start = info.start;
    // An end not past the start counts as 0; cast unguarded, a negative difference would become a
    // huge length.
    track.sectors = end > info.start ? static_cast<std::uint32_t>(end - info.start) : 0;
    track.audio = (info.control & 0x04) == 0;
    track.control = info.control;
    track.session = info.session;
    track.pregapStart = disc.PregapStart(info.number);
    if (i < text.tracks.size()) track.text = text.tracks[i];
    if (track.audio) {
      char name[16];
      std::snprintf(name, sizeof name, "TRACK%02d.wav", info.number);
      track.fileName = track.wavName = name;
    }
    album.tracks.push_back(std::move(track));
  }
  if (album.tracks.empty()) {
    return platform::Failure{"the disc has no tracks"};
  }
  return album;
}

