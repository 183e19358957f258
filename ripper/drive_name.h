// What an album was read from, named as --info, the log and the summary name it: a drive by its
// device node and its INQUIRY vendor, model and revision, an image by its file, or the built-in
// demo disc.
#pragma once

#include <string>

#include "ripper/album.h"

// "drive", "image" or "built-in disc".
std::string SourceKind(const Album& album);

// The device node of a drive, the file of an image; empty for the built-in disc.
std::string SourcePath(const Album& album);

// One line without its newline: "drive /dev/sr0: VENDOR MODEL REVISION" (the names a drive
// gives; "drive /dev/sr0: no INQUIRY names" when it gives none), "image PATH" or
// "the built-in demo disc".
std::string SourceText(const Album& album);
