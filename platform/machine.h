// The machine KELP runs on: real-mode memory, conventional memory, the real-mode interrupt table
// and the CD-ROM extensions with the disc behind them, set up from the platform's settings (the
// environment, like a CONFIG.SYS). One machine exists per process; it boots on first use.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/disc/disc.h"
#include "platform/cdrom/extensions.h"
#include "platform/dos/conventional_memory.h"
#include "platform/dos/dpmi.h"
#include "platform/dos/real_memory.h"
#include "platform/terminal/progress_log.h"

namespace platform {

struct Settings {
  std::string drive = "auto";       // SONDRIFT_DRIVE: auto, demo, none, or a device or image path
  std::string driveModel;           // SONDRIFT_DRIVE_MODEL: empty for an exact drive
  std::int32_t readOffset = 0;      // SONDRIFT_READ_OFFSET: stereo samples, -5880 to +5880
  std::uint32_t dosMemory = dos::kMaxConventionalBytes;  // SONDRIFT_DOS_MEMORY
  char driveLetter = 'D';           // SONDRIFT_DRIVE_LETTER
  terminal::ProgressLog progress = terminal::ProgressLog::None;  // SONDRIFT_PROGRESS
};

// A setting that cannot be honoured. what() is one line naming the setting and the reason.
class SettingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the settings from the environment. Throws SettingError.
Settings SettingsFromEnvironment();

// Opens the disc a SONDRIFT_DRIVE value names, wrapped in the drive model when one is set and
// in front of that in the read offset correction when it is not 0; nullptr for "none". Throws
// SettingError.
std::unique_ptr<disc::Disc> OpenDisc(const Settings& settings);

struct Machine {
  // Boots with `disc` in the drive (none: the CD-ROM extensions are not installed); the
  // progress log follows the settings.
  Machine(const Settings& settings, std::unique_ptr<disc::Disc> disc);

  Settings settings;
  dos::RealMemory memory;
  dos::ConventionalMemory conventional;
  dos::InterruptTable interrupts;
  std::unique_ptr<cdrom::CdromExtensions> cdrom;  // null when not installed
};

// The process's machine, booted from the environment on first use. A setting that cannot be
// honoured ends the process: one line on standard error and exit status 2.
Machine& TheMachine();

// Replaces the process's machine (tests; the console run time). Takes effect at once.
void BootMachine(const Settings& settings, std::unique_ptr<disc::Disc> disc);

// The one line for an unusable setting, and exit status 2.
[[noreturn]] void StopOnSettingError(const SettingError& error);

}  // namespace platform
