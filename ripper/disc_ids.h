// The identifiers by which the AccurateRip and freedb databases know a disc, from its table of
// contents, and the name of the AccurateRip response for it.
//
// AccurateRip disc ID 1 is the sum of the audio tracks' start sectors (logical, 00:02.00 is 0)
// and the lead-out's; disc ID 2 the sum of each start (at least 1) times the track's position
// among the audio tracks, and the lead-out times one more than their count; both modulo 2^32.
// Data tracks are left out of both (a mixed-mode disc's first track), but the lead-out is the
// disc's own, after an enhanced CD's data session. The freedb ID counts every track, data tracks
// too: the digit sums of the tracks' start seconds (from 00:00.00) modulo 255, the seconds from
// the first track to the lead-out, and the number of tracks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ripper/album.h"

struct TocTrack {
  std::int32_t start = 0;  // logical sector of index 1
  bool audio = true;
};

struct DiscIds {
  unsigned audioTracks = 0;
  std::uint32_t accurateRip1 = 0;
  std::uint32_t accurateRip2 = 0;
  std::uint32_t freedb = 0;
  bool operator==(const DiscIds&) const = default;
};

DiscIds ComputeDiscIds(const std::vector<TocTrack>& tracks, std::int32_t leadOut);
// The IDs of the table of contents of `album`: each of its tracks and its lead-out.
DiscIds AlbumDiscIds(const Album& album);

// "dBAR-nnn-aaaaaaaa-bbbbbbbb-ffffffff.bin": the audio track count and the three IDs.
std::string AccurateRipFileName(const DiscIds& ids);
// Where the AccurateRip server keeps it: "x/y/z/" + the file name, x, y and z the last,
// second-last and third-last hex digits of disc ID 1.
std::string AccurateRipServerPath(const DiscIds& ids);

// An ID as eight lower-case hex digits.
std::string HexId(std::uint32_t id);
