/*
 * Opens the disc for a path: settings come from the environment, and a path that is not empty
 * replaces their drive.
 */
#include "ripper/disc_choice.h"

platform::Result<platform::OpenedDisc> ChooseDisc(const std::string& path) {
  platform::Result<platform::Settings> settings =
      platform::SettingsFromEnvironment(platform::DriveModelSetting::kLeftToRuns);
  if (!settings.ok()) return settings.failure();
  if (!path.empty()) {
    settings->drive = path;
    settings->driveFromArgument = true;
  }
  return platform::OpenDisc(*settings, "sondrift-disc");
}
