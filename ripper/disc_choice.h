// The disc sondrift-disc rips: the one SONDRIFT would open with the same settings, read here for
// its table of contents and text, and the SONDRIFT_DRIVE value that makes every SONDRIFT run
// open that disc again.
#pragma once

#include <string>
#include <variant>

#include "platform/machine.h"
#include "platform/result.h"
#include "ripper/album.h"

// `path` (empty: the settings' drive, SONDRIFT_DRIVE, default auto) opened as SONDRIFT opens it:
// auto takes the first hardware drive (OpenAlbum refuses auto when there is none, where SONDRIFT
// would take the demo disc). The drive model is left to the SONDRIFT runs (its faults and its log are
// theirs): `settings` are read with DriveModelSetting::kLeftToRuns. A setting that cannot be
// honoured gives its one-line reason.
platform::Result<platform::OpenedDisc> ChooseDisc(const platform::Settings& settings, const std::string& path);

struct RipSource {
  Album album;        // with its hidden track, when it has one
  std::string drive;  // the SONDRIFT_DRIVE value for the runs
};

// The disc ChooseDisc opens and its album, or the exit status with the reason told (a setting,
// no drive, auto finding no hardware drive, no readable disc): the demo disc only when named. The disc is closed before the runs, each of which opens it itself.
std::variant<RipSource, int> OpenAlbum(const platform::Settings& settings, const std::string& path);
