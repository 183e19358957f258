/*
 * Takes the drive model from the environment once for the rip and derives each track's value from
 * it. CheckDriveModel parses the text only to validate it and keeps the original string, which
 * DriveModelForTrack extends. StartDriveModelLog comes between the two, before the first track's
 * run.
 */
#include "ripper/drive_model_setting.h"

#include <cstdlib>

#include "platform/disc/drive_model.h"
#include "platform/machine.h"

platform::Result<RipDriveModel> CheckDriveModel() {
  RipDriveModel model;
  // Unset and empty mean the same: no parsing, and no log.
  if (const char* v = std::getenv("SONDRIFT_DRIVE_MODEL")) model.description = v;
  if (model.description.empty()) return model;
  const platform::Result<disc::DriveModelSettings> parsed = disc::ParseDriveModel(model.description);
  if (!parsed.ok()) return platform::Failure{"SONDRIFT_DRIVE_MODEL: " + parsed.error()};
  if (parsed->logTrack)
    return platform::Failure{"SONDRIFT_DRIVE_MODEL: logtrack= is set by sondrift-disc for each track, not here"};
  model.logs = !parsed->logPath.empty();
  return model;
}

platform::Status StartDriveModelLog(const RipDriveModel& model, const std::string& driveSetting) {
  if (!model.logs) return platform::Status::Ok();
  platform::Result<platform::Settings> settings = platform::SettingsFromEnvironment(platform::DriveModelSetting::kRead);
  if (!settings.ok()) return settings.failure();
  settings->drive = driveSetting;
  settings->driveFromArgument = true;
  // Opened only for its effect on the log; the disc is let go on return.
  const platform::Result<platform::OpenedDisc> opened = platform::OpenDisc(*settings, "sondrift-disc");
  if (!opened.ok()) return opened.failure();
  return platform::Status::Ok();
}

std::string DriveModelForTrack(const RipDriveModel& model, int number) {
  // Without a log the text passes unchanged, so an empty one stays empty; with one, track 3 adds
  // ",logtrack=3".
  if (!model.logs) return model.description;
  return model.description + ",logtrack=" + std::to_string(number);
}
