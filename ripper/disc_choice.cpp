/*
 * Opens the disc to rip, reads its album and works out the drive value for the later runs.
 * ChooseDisc applies the argument over the settings and opens the drive; OpenAlbum calls it, reads
 * from the open disc, closes it and turns each failure into a told reason and an exit status.
 */
#include "ripper/disc_choice.h"

#include "common/exit_status.h"
#include "common/setting_names.h"
#include "platform/disc/disc_factory.h"
#include "ripper/hidden_track.h"
#include "ripper/messages.h"

platform::Result<platform::OpenedDisc> ChooseDisc(const platform::Settings& settings, const std::string& path) {
  // Works on a copy, so dropping the drive model here does not touch the caller's settings.
  platform::Settings chosen = settings;
  chosen.driveModel.reset();
  if (!path.empty()) {
    chosen.drive = path;
    chosen.driveFromArgument = true;
  }
  return platform::OpenDisc(chosen, "sondrift-disc");
}

std::variant<RipSource, int> OpenAlbum(const platform::Settings& settings, const std::string& path) {
  // A rip of the demo disc is asked for by name: auto that finds no drive rips nothing.
  if ((path.empty() ? settings.drive : path) == "auto" && !disc::OpenFirstHardwareDrive())
    return Fail(std::string(path.empty() ? std::string(setting_name::kDrive) + "=auto" : "auto") +
                    ": no CD-ROM drive found; nothing was ripped (" + setting_name::kDrive + "=demo rips the built-in demo disc)",
                exit_status::kFault);
  platform::Result<platform::OpenedDisc> choice = ChooseDisc(settings, path);
  if (!choice.ok()) return Fail(choice.error(), exit_status::kSetting);
  if (!choice->disc)
    return Fail((path.empty() ? std::string(setting_name::kDrive) + "=none" : "none") + ": there is no CD-ROM drive to rip",
                exit_status::kFault);
  platform::Result<Album> album = ReadAlbum(*choice->disc);
  // Needs both the album and the disc still open, so it has to come before the reset below.
  if (album.ok()) FindHiddenTrack(*choice->disc, *album);
  // Closed before the album is checked, so the drive is released on failure as well.
  choice->disc.reset();
  if (!album.ok()) return Fail(album.error(), exit_status::kFault);
  return RipSource{std::move(album).value(), choice->driveSetting};
}
