// sondrift-disc --find-offset [PATH]: the drive's read offset found from the disc in it and an
// AccurateRip response. The disc is opened as a rip opens it but without the read offset
// correction, every audio track is read once with ten sectors of margin each side (zeros where
// the margin lies outside the disc, as a drive cannot read there), and OffsetFinder's slid sums
// find the shifts at which two or more tracks agree with the response.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/disc/disc.h"
#include "platform/machine.h"
#include "platform/result.h"
#include "ripper/accuraterip_lookup.h"
#include "ripper/album.h"

// Each shift at which two or more of the album's audio tracks on `disc` agree with `lookup`'s
// submissions, with the tracks' places among all the disc's tracks; a reason when a read fails.
// With `firstFound` the tracks are read in order only until some shift has two agreeing (the
// shifts found by then, each with the tracks read so far that agree there).
platform::Result<std::map<std::int32_t, std::set<std::size_t>>> FindReadOffsets(disc::Disc& disc, const Album& album,
                                                                               const AccurateRipLookup& lookup,
                                                                               bool firstFound = false);

// What --find-offset prints of `found` (a line per offset, "read offset +48: tracks 01, 02, 03
// agree", and when several offsets are found a line saying that one of them is a pressing's).
std::string ReadOffsetsText(const Album& album, const std::map<std::int32_t, std::set<std::size_t>>& found);

// The read offset a rip takes when no setting or drive offset list gives one: the drive at
// `drive` (a device node) opened without the correction and its tracks read until two agree
// with `lookup` (a response held). `offset` when exactly one shift is found, with the line that
// tells it; else no offset, with the one-line reason the rip goes on at 0.
struct FoundReadOffset {
  std::optional<std::int32_t> offset;
  std::string text;
};
FoundReadOffset FindRipReadOffset(const platform::Settings& settings, const std::string& drive, const Album& album,
                                  const AccurateRipLookup& lookup);

struct Arguments;

// The whole --find-offset run on the disc of `args` (opened without the read offset correction)
// with its response: the exit status, the offsets printed or the reason told (none found: 1).
int FindOffsetRun(const Arguments& args, const platform::Settings& settings, const Album& album);
