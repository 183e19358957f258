// sondrift-disc --info: what a disc holds, told without ripping: its table of contents (each
// track's start, length, pregap, flags and kind), catalog number, CD-TEXT and ISRCs, its IDs
// (MusicBrainz with its lookup address, freedb, AccurateRip's file name, the CUETools database's
// TOC ID) and whether track 1 hides audio before it.
#pragma once

#include <string>

#include "platform/result.h"
#include "ripper/album.h"

// The text --info prints for the album on `disc` (the SONDRIFT_DRIVE value that opened it).
std::string DiscInfoText(const Album& album, const std::string& disc);
