// SONDRIFT_DRIVE_MODEL for a whole rip: checked before anything is written (the SONDRIFT runs
// would find a fault in it only after the sheets are written), its log emptied once for the rip
// and then appended to by every run, each read's line ending with the track it belongs to.
#pragma once

#include <string>

#include "platform/disc/drive_model.h"
#include "platform/machine.h"
#include "platform/result.h"
#include "platform/status.h"

struct RipDriveModel {
  std::string description;          // as set; empty for an exact drive
  disc::DriveModelSettings parsed;  // the description's meaning (for an exact drive, the defaults)
  bool logs = false;                // it names a log
};

// The model of `settings` (read with the model left to the runs), or a one-line reason
// ("SONDRIFT_DRIVE_MODEL: ...") when it is malformed or sets logtrack=, which is sondrift-disc's
// own to give.
platform::Result<RipDriveModel> CheckDriveModel(const platform::Settings& settings);

// Opens the disc of `driveSetting` behind the model as a SONDRIFT run does, which checks the log
// (a regular file, none of the disc's files) and empties it; the one-line reason when it cannot.
// The other settings are those of `settings`.
platform::Status StartDriveModelLog(const RipDriveModel& model, const platform::Settings& settings,
                                    const std::string& driveSetting);

// The SONDRIFT_DRIVE_MODEL value of the run for track `number`.
std::string DriveModelForTrack(const RipDriveModel& model, int number);
