// sondrift-disc --image: the disc's audio read as one range, from sector 0 to the end of the last
// audio track, in one SONDRIFT run (with --test, as test and copy: several, each over the whole
// range), whose exact copy is the image file. Each read's image is decoded as it ends and each
// track's part of it summed, so that every track's entry in the log makes the claims a rip of
// that track alone makes (its read CRCs, AccurateRip and CUETools database sums, peak and
// status, verified where its parts of two reads agree), checked against the databases as such
// a rip's; the image's own entry tells the whole range's reads. Once the last read is whole the
// image gets the album's tags and the disc's table as a CUESHEET block.
#pragma once

#include <cstddef>
#include <vector>

#include "ripper/image_pieces.h"
#include "ripper/rip_log.h"
#include "ripper/rip_loop.h"

// The pieces of the image that the album tracks `chosen` (the hidden track first, then every
// audio track) are.
std::vector<ImagePiece> ImagePieces(const Album& album, const std::vector<std::size_t>& chosen);

// The entry of album track `index`, the `piece`th of the image, whose reads are those of the
// image's entry `image` and whose sums `sums` gives per read (none for a read whose image was
// not whole at its name), under `log` (its plan and AccurateRip response).
TrackLog EntryInImage(const RipLog& log, std::size_t index, std::size_t piece, const TrackLog& image,
                      const std::vector<std::optional<ImageSums>>& sums);

// Rips the image of `rip.album` into `log` (whose tracks and image entry are there, not ripped
// yet), writing the log, the sheet and the playlist as it goes; the exit status.
int RipImage(const RipContext& rip, RipLog& log, Progress& progress);

// The sheet and the playlist of the image, the image marked incomplete unless `whole`; false,
// the reason told, when one cannot be written.
bool WriteImageLists(const Album& album, bool whole);
