#include "ripper/disc_choice.h"

#include <cstdio>

#include "platform/cdrom/demo_disc.h"
#include "platform/cdrom/disc_factory.h"
#include "platform/machine.h"

DiscChoice ChooseDisc(const std::string& path) {
  platform::Settings settings = platform::SettingsFromEnvironment();
  if (!path.empty()) settings.drive = path;
  settings.driveModel.clear();
  DiscChoice choice;
  choice.driveSetting = settings.drive;
  if (settings.drive == "auto") {
    choice.disc = cdrom::OpenFirstHardwareDrive();
    if (!choice.disc) {
      std::fputs("sondrift-disc: no CD-ROM drive found; using the built-in demo disc\n", stderr);
      choice.disc = std::make_unique<cdrom::DemoDisc>();
      choice.driveSetting = "demo";
    }
    return choice;
  }
  choice.disc = platform::OpenDisc(settings);
  return choice;
}
