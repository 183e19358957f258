// The Vorbis comments of a track's FLAC copy, from the disc and the rip, written once its run
// left its copy at the track's name (files::WriteFlacTags): TITLE and ARTIST (the track's
// CD-TEXT; ARTIST the album's performer when the track names none), ALBUM, ALBUMARTIST,
// TRACKNUMBER, TRACKTOTAL (the disc's last track number), ISRC, BARCODE (the disc's catalog
// number, the UPC/EAN the disc carries), MUSICBRAINZ_DISCID, and the rip's result: RIPSTATUS
// (as the log's status) and ACCURATERIP (as the log's verdict). A field the disc lacks is left
// out.
#pragma once

#include <string>
#include <vector>

#include "platform/files/flac_tags.h"
#include "ripper/rip_log.h"

// The comments of album track `entry.track`.
std::vector<files::VorbisComment> TrackTags(const RipLog& log, const TrackLog& entry);

// Writes them into the track's FLAC copy when its last run left one at the track's name; a
// file that cannot be tagged is told on standard error.
void TagTrackCopy(const RipLog& log, const TrackLog& entry);
