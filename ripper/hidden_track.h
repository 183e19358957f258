// A hidden track: audio before track 1, in its pregap (from sector 0 to track 1's start), which
// players skip and a rip of track 1 leaves out. sondrift-disc rips it as TRACK00.wav.
#pragma once

#include "platform/disc/disc.h"
#include "ripper/album.h"

// Sets album.hidden when track 1 is an audio track that starts after sector 0 and a sector
// before it holds anything but digital silence (read from `disc`; an unreadable sector counts
// as silence).
void FindHiddenTrack(disc::Disc& disc, Album& album);
