// Whether the disc in the drive is still the one a rip began with: the same table of contents
// (each track's number, start and control nibble, and the lead-out) and the same catalog
// number. sondrift-disc asks before every track, so that no track of another disc joins the album.
#pragma once

#include <string>

#include "platform/machine.h"
#include "platform/status.h"
#include "ripper/album.h"

// Ok when `now` is the disc `first` was; else a one-line reason telling the first difference.
platform::Status SameDisc(const Album& first, const Album& now);

// Reads the album again from the drive a rip's runs use (its SONDRIFT_DRIVE value), opened with
// the rip's `settings` as ChooseDisc opens it, and compares it with `first`: ok, or the one-line
// reason (no disc there, or another disc).
platform::Status DiscStillThere(const Album& first, const platform::Settings& settings, const std::string& driveSetting);
