// The lines sondrift-disc prints while it rips, beside the SONDRIFT runs' own: each track's line
// as its rip begins, the disc's progress after it, and the notes on tracks the sheet cannot show
// or the rip leaves out.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/terminal/progress_log.h"
#include "ripper/album.h"
#include "ripper/disc_progress.h"

// "[2/5] track 03  04:12.37  TRACK03.wav  Title" on standard output: the `done`th of `total`.
void ShowTrack(const AlbumTrack& track, std::size_t done, std::size_t total);

// The disc's progress after a track: a line on standard output when a person watches it there (a
// terminal), and with `log` Stderr (SONDRIFT_PROGRESS=stderr) a record on standard error.
void ShowDiscProgress(const DiscProgress& disc, terminal::ProgressLog log);

// The note on standard error for each data track from album index `from` up to (not including)
// `to`: it is skipped.
void NoteDataTracks(const Album& album, std::size_t from, std::size_t to);

// What the sheet cannot show by itself of the tracks `chosen`, told on standard error: a hidden
// track, pre-emphasis.
void NoteTrackKinds(const Album& album, const std::vector<std::size_t>& chosen);
