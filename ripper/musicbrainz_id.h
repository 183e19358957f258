// The MusicBrainz disc ID of an album's audio, through libdiscid, and where that audio ends for
// it (an enhanced CD's data session left out).
#pragma once

#include <cstdint>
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
