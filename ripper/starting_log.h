// The log of a rip that is about to begin, before any track: the disc's IDs and the rip's
// settings (this program's version, the date, the drive, the drive model and read offset the
// runs get, the plan).
#pragma once

#include <cstdint>
#include <string>

#include "ripper/album.h"
#include "ripper/drive_model_setting.h"
#include "ripper/rip_log.h"
#include "ripper/verified_rip.h"

// The log of `album` (which it points to, and which must outlive it) for runs of `drive` with
// `model` and `readOffset`, as `plan` reads; dated now, without its tracks yet.
RipLog StartingLog(const Album& album, const std::string& drive, const RipPlan& plan, const RipDriveModel& model,
                   std::int32_t readOffset);
