// The CUETools database (CTDB) TOC ID of a disc: the SHA-1 of its audio table of contents as
// text, in base64 with the alphabet MusicBrainz uses for its disc IDs ('+' '/' '=' written as
// '.' '_' '-'), 28 characters. The text is, as eight upper-case hex digits each, the start of
// every audio track after the first and then the end of the audio, all counted from the first
// audio track's start, padded with '0' to 100 tracks' worth (800 characters). Data tracks stay
// out; the audio ends where MusicBrainz has it end (an enhanced CD's audio session).
// The rule is CDImage.TOCID in the CUETools sources (CUETools.CDImage/CDImage.cs, lines 427-440,
// cuetools.net commit e90b1a86).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ripper/album.h"

// The ID from the audio tracks' starts (logical sectors, in order, at least one) and the
// sector where the audio ends.
std::string CtdbTocId(const std::vector<std::int32_t>& audioStarts, std::int32_t audioEnd);

// The album's ID; empty for an album without audio tracks.
std::string CtdbTocId(const Album& album);
