#include "ripper/disc_choice.h"

platform::Result<platform::OpenedDisc> ChooseDisc(const platform::Settings& settings, const std::string& path) {
  platform::Settings chosen = settings;
  chosen.driveModel.reset();
  if (!path.empty()) {
    chosen.drive = path;
    chosen.driveFromArgument = true;
  }
  return platform::OpenDisc(chosen, "sondrift-disc");
}
