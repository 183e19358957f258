// sondrift-disc never writes over a file that is not one of its own outputs: before it rips, every
// name it will write (the tracks' WAV files, tracks.cue, tracks.m3u, tracks.log) must be free, or
// hold what an earlier run wrote there: a sheet, playlist or rip log bearing its mark, a WAV file
// such a sheet names. Anything else there (another file, a folder, a link, a device) stops the
// run before it starts.
#pragma once

#include <string>

#include "platform/status.h"
#include "ripper/album.h"

// Ok when every output name of the album may be written; else a one-line reason naming the first
// name that may not.
platform::Status MayWriteOutputs(const Album& album);
