// sondrift-disc --find-offset [PATH]: the drive's read offset found from the disc in it and an
// AccurateRip response. The disc is opened as a rip opens it but without the read offset
// correction, every audio track is read once with ten sectors of margin each side (zeros where
// the margin lies outside the disc, as a drive cannot read there), and OffsetFinder's slid sums
// find the shifts at which two or more tracks agree with the response.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/disc/disc.h"
#include "platform/machine.h"
#include "platform/result.h"
#include "ripper/accuraterip_lookup.h"
#include "ripper/album.h"

// Each shift at which two or more of the album's audio tracks on `disc` agree with `lookup`'s
// submissions, with the tracks' places among all the disc's tracks; a reason when a read fails.
platform::Result<std::map<std::int32_t, std::set<std::size_t>>> FindReadOffsets(disc::Disc& disc, const Album& album,
                                                                               const AccurateRipLookup& lookup);

// What --find-offset prints of `found` (a line per offset, "read offset +48: tracks 01, 02, 03
// agree", and when several offsets are found a line saying that one of them is a pressing's).
std::string ReadOffsetsText(const Album& album, const std::map<std::int32_t, std::set<std::size_t>>& found);

struct Arguments;

// The whole --find-offset run on the disc of `args` (opened without the read offset correction)
// with its response: the exit status, the offsets printed or the reason told (none found: 1).
int FindOffsetRun(const Arguments& args, const platform::Settings& settings, const Album& album);
