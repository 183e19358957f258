/*
 * Reads the settings' drive model once into a RipDriveModel, from which the other two functions
 * work. A model that names a log has the disc opened behind it before the tracks' runs, and each
 * track's run then gets the description text with its own number added. Without a log, no disc is
 * opened and the description goes out unchanged.
 */
#include "ripper/drive_model_setting.h"

#include "common/setting_names.h"

namespace {

platform::Failure Refused(const std::string& reason) {
  return platform::Failure{std::string(setting_name::kDriveModel) + ": " + reason};
}

}  // namespace

platform::Result<RipDriveModel> CheckDriveModel(const platform::Settings& settings) {
  RipDriveModel model;
  model.description = settings.driveModelDescription;
  if (model.description.empty()) return model;
  platform::Result<disc::DriveModelSettings> parsed = disc::ParseDriveModel(model.description);
  if (!parsed.ok()) return Refused(parsed.error());
  // DriveModelForTrack appends its own logtrack=, so one already in the description would stand
  // there twice.
  if (parsed->logTrack) return Refused("logtrack= is set by sondrift-disc for each track, not here");
  model.logs = !parsed->logPath.empty();
  model.parsed = std::move(parsed).value();
  return model;
}

platform::Status StartDriveModelLog(const RipDriveModel& model, const platform::Settings& settings,
                                    const std::string& driveSetting) {
  if (!model.logs) return platform::Status::Ok();
  platform::Settings run = settings;
  run.driveModel = model.parsed;
  run.drive = driveSetting;
  run.driveFromArgument = true;
  const platform::Result<platform::OpenedDisc> opened = platform::OpenDisc(run, "sondrift-disc");
  if (!opened.ok()) return opened.failure();
  return platform::Status::Ok();
}

std::string DriveModelForTrack(const RipDriveModel& model, int number) {
  if (!model.logs) return model.description;
  // For track 3 the description gains ",logtrack=3" at its end.
  return model.description + ",logtrack=" + std::to_string(number);
}
