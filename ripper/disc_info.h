// sondrift-disc --info: what a disc holds, told without ripping: its table of contents (each
// track's start, length, pregap, flags and kind), catalog number, CD-TEXT and ISRCs, its IDs
// (MusicBrainz with its lookup address, freedb, AccurateRip's file name, the CUETools database's
// TOC ID) and whether track 1 hides audio before it.
#pragma once

#include <string>

#include "platform/result.h"
#include "ripper/album.h"

struct MusicBrainzId {
  std::string id;         // 28 characters
  std::string lookupUrl;  // where MusicBrainz shows the releases of that disc
};

// Where the album's audio ends for MusicBrainz: the disc's lead-out, or, when data tracks follow
// the last audio track (an enhanced CD's second session), the lead-out of the audio's session as
// the disc reports it; on a disc that reports one session, 11400 sectors before the first data
// track, as libdiscid counts (or that track's start, when that is no gap the disc has: an image
// without one).
std::int32_t AudioLeadOut(const Album& album);

// The MusicBrainz disc ID of the album's audio tracks, through libdiscid. The data tracks after
// the last audio track are left out, the audio ending at AudioLeadOut; a data track before the
// audio (a mixed-mode CD's track 1) stays in. A reason when libdiscid refuses the table of contents.
platform::Result<MusicBrainzId> MusicBrainzDiscId(const Album& album);

// The text --info prints for the album on `disc` (the SONDRIFT_DRIVE value that opened it).
std::string DiscInfoText(const Album& album, const std::string& disc);
