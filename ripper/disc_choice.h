// The disc sondrift-disc rips: the one SONDRIFT would open with the same settings, read here for
// its table of contents and text, and the SONDRIFT_DRIVE value that makes every SONDRIFT run
// open that disc again.
#pragma once

#include <memory>
#include <string>

#include "platform/disc/disc.h"

struct DiscChoice {
  std::unique_ptr<disc::Disc> disc;  // null when there is no drive ("none")
  std::string driveSetting;           // for the SONDRIFT runs
};

// `path` (empty: SONDRIFT_DRIVE, default auto) chosen as SONDRIFT chooses: auto takes the first
// hardware drive, else the demo disc with a note on standard error. The drive model of
// SONDRIFT_DRIVE_MODEL is left to the SONDRIFT runs (its faults and its log are theirs).
// Throws platform::SettingError for a setting that cannot be honoured.
DiscChoice ChooseDisc(const std::string& path);
