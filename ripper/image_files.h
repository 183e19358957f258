// What sondrift-disc --image writes: one FLAC file of the whole disc's audio, from sector 0 (the
// start of track 1's pregap, a hidden track included) to the end of the last audio track, with
// the disc's table in a CUESHEET block and the album's tags, and a tracks.cue whose tracks point
// into it. The file is named by --name from the album's fields (%a, %A, %%), "disc" unless given.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/files/flac_tags.h"
#include "ripper/album.h"
#include "ripper/rip_log.h"

inline constexpr char kDefaultImageTemplate[] = "disc";

// Why `pattern` cannot name an image (a code that is no field, or one of a track: %n %t %p).
std::optional<std::string> ImageNameError(const std::string& pattern);

// Why the disc cannot be one image: track 1 is no audio track, or its audio tracks do not follow
// one another in one run (a data track or a session's end between them); none when it can.
std::optional<std::string> ImageRefusal(const Album& album);

// The sector after the image's last: the end of the disc's last audio track.
std::int32_t ImageEnd(const Album& album);

// Names every audio track's file (and the hidden track's) the image's, `pattern` with ".flac".
void NameImageFiles(Album& album, const std::string& pattern);

// The run that reads the image: a range of the disc from sector 0 to ImageEnd, sondrift's
// 32 kHz file IMAGE.wav (not kept), the exact copy at the image's name.
AlbumTrack ImageRange(const Album& album);

// The disc's table in the image as a CUESHEET block: each track from its INDEX 00 (where the
// disc has one; track 1's from sector 0 when it starts later), the catalog, the ISRCs, the
// pre-emphasis flags, the lead-out at the image's end.
files::FlacCueSheet ImageCueSheet(const Album& album);

// The image's comments: ALBUM, ALBUMARTIST and ARTIST (the album's performer), TRACKTOTAL,
// BARCODE, MUSICBRAINZ_DISCID, RIPSTATUS (the image's status) and ACCURATERIP (each track's
// verdict, "01: accurate (...); 02: ..."); a field the disc lacks is left out.
std::vector<files::VorbisComment> ImageTags(const RipLog& log);

// Whether the folder's log `logText`, of this disc (as `logNow` begins) and read as this run
// reads, tells a whole image (complete, or verified when `needVerified`) at `name` whose audio
// still decodes to the CRC it gives.
bool ImageStillWhole(const Album& album, const std::string& logText, const std::string& logNow, const std::string& name,
                     bool needVerified);

// The image's section of a log's text (from "image:" to the line after it ends), or empty.
std::string ImageSection(const std::string& logText);
