/*
 * Prints the rip's track and progress lines for a person on standard output, and its notes and
 * progress records on standard error.
 */
#include "ripper/rip_report.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/console/play_time.h"
#include "ripper/playlists.h"

void ShowTrack(const AlbumTrack& track, std::size_t done, std::size_t total) {
  std::printf("[%zu/%zu] track %02d  %s  %s", done, total, track.number, console::PlayTime(track.sectors).c_str(),
              track.fileName.c_str());
  const std::string title = FieldText(track.text.title);
  // The title is an argument, not part of the format, so a percent sign in it prints as it is;
  // printf ignores the argument when the title is empty.
  std::printf(title.empty() ? "\n" : "  %s\n", title.c_str());
  // Standard output may be buffered; without the flush this line could appear after what the
  // track's run prints.
  std::fflush(stdout);
}

void ShowDiscProgress(const DiscProgress& disc, terminal::ProgressLog log) {
  if (::isatty(STDOUT_FILENO)) {
    std::printf("        %s\n", disc.Line().c_str());
    std::fflush(stdout);
  }
  if (log == terminal::ProgressLog::Stderr)
    std::fprintf(stderr, "sondrift-disc: progress %s\n", disc.Record().c_str());
}

void NoteDataTracks(const Album& album, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < album.tracks.size(); ++i)
    if (!album.tracks[i].audio)
      std::fprintf(stderr, "sondrift-disc: track %02d is a data track: skipped\n", album.tracks[i].number);
}

void NoteTrackKinds(const Album& album, const std::vector<std::size_t>& chosen) {
  for (std::size_t i : chosen) {
    const AlbumTrack& track = TrackOf(album, i);
    // Tested first, so the hidden track gets this note alone, even when its control has the
    // pre-emphasis bit.
    if (i == kHiddenTrack)
      std::fprintf(stderr, "sondrift-disc: track 01 hides %u sectors of audio before it (its pregap): ripped as %s, "
                   "the sheet's pregap of track 1\n", track.sectors, track.fileName.c_str());
    else if (track.control & 0x01)
      std::fprintf(stderr, "sondrift-disc: track %02d has pre-emphasis: its audio is kept as on the disc, not "
                   "de-emphasised (FLAGS PRE in the sheet)\n", track.number);
  }
}
