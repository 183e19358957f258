#include "ripper/disc_choice.h"

#include <cstdio>

#include "platform/disc/demo_disc.h"
#include "platform/disc/disc_factory.h"
#include "platform/machine.h"

DiscChoice ChooseDisc(const std::string& path) {
  platform::Settings settings = platform::SettingsFromEnvironment();
  if (!path.empty()) {
    settings.drive = path;
    settings.driveFromArgument = true;
  }
  settings.driveModel.clear();
  DiscChoice choice;
  choice.driveSetting = settings.drive;
  if (settings.drive == "auto") {
    choice.disc = disc::OpenFirstHardwareDrive();
    if (!choice.disc) {
      std::fputs("sondrift-disc: no CD-ROM drive found; using the built-in demo disc\n", stderr);
      choice.disc = std::make_unique<disc::DemoDisc>();
      choice.driveSetting = "demo";
    }
    return choice;
  }
  choice.disc = platform::OpenDisc(settings);
  return choice;
}
