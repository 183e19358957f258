// The machine KELP runs on: real-mode memory, conventional memory, the real-mode interrupt table
// and the CD-ROM extensions with the disc behind them, set up from the platform's settings (the
// environment, like a CONFIG.SYS). One machine exists per process; it boots on first use.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/setting_names.h"
#include "platform/disc/disc.h"
#include "platform/disc/drive_model.h"
#include "platform/disc/sector_retries.h"
#include "platform/cdrom/extensions.h"
#include "platform/dos/conventional_memory.h"
#include "platform/dos/dpmi.h"
#include "platform/dos/real_memory.h"
#include "platform/result.h"
#include "platform/terminal/disc_clock.h"
#include "platform/terminal/progress_log.h"

namespace platform {

// The process's settings, read from the environment once (SettingsFromEnvironment); the machine,
// the terminal and sondrift-disc take them from here.
struct Settings {
  std::string drive = "auto";       // SONDRIFT_DRIVE: auto, demo, none, or a device or image path
  bool driveFromArgument = false;   // the drive is the program's PATH argument, not the variable
  std::string driveModelDescription;  // SONDRIFT_DRIVE_MODEL as set; empty for an exact drive
  std::optional<disc::DriveModelSettings> driveModel;  // the same, parsed (with SONDRIFT_READ_PASS); none for an exact drive
  std::int32_t readOffset = 0;      // SONDRIFT_READ_OFFSET: stereo samples, -5880 to +5880
  bool readOffsetSet = false;       // SONDRIFT_READ_OFFSET was set (not empty)
  disc::RetrySettings retries;      // SONDRIFT_SECTOR_ATTEMPTS, SONDRIFT_SUSPECT_SECTORS, SONDRIFT_KEEP_GOING (yes)
  bool unattended = false;          // SONDRIFT_UNATTENDED=yes: message boxes answered at once
  std::uint32_t dosMemory = dos::kMaxConventionalBytes;  // SONDRIFT_DOS_MEMORY
  char driveLetter = 'D';           // SONDRIFT_DRIVE_LETTER
  terminal::ProgressLog progress = terminal::ProgressLog::None;  // SONDRIFT_PROGRESS
  // SONDRIFT_TERMINAL: from the environment, true unless it is none. Settings made otherwise (a
  // test's, a fuzzer's) draw nothing unless they say so.
  bool drawOnTerminal = false;
  std::optional<terminal::DiscReading> discProgress;  // SONDRIFT_DISC_PROGRESS: the whole disc's, from sondrift-disc
  std::string runRecord;            // SONDRIFT_RUN_RECORD: where a run writes its record; empty: none
  bool runRecordBlocks = false;     // SONDRIFT_RUN_RECORD_BLOCKS: the record carries the data's block CRCs
  bool runRecordOnly = false;       // SONDRIFT_RUN_RECORD_ONLY: the summary goes into the record alone
  std::string exactCopy;            // SONDRIFT_EXACT_COPY: the run's exact copy (.flac or .wav); empty: none
  unsigned flacThreads = 0;         // SONDRIFT_FLAC_THREADS: threads encoding a FLAC copy; 0: the default
};

// Whether SONDRIFT_DRIVE_MODEL is parsed into Settings::driveModel (and SONDRIFT_READ_PASS read):
// sondrift-disc leaves both to the SONDRIFT runs, and takes the description as set.
enum class DriveModelSetting { kRead, kLeftToRuns };

// Reads the settings from the environment, the one place that reads them; a setting that cannot
// be honoured gives one line naming the setting and the reason. A setting set empty means its
// default, as one not set.
Result<Settings> SettingsFromEnvironment(DriveModelSetting model = DriveModelSetting::kRead);

// The disc a SONDRIFT_DRIVE value opened, and the value that opens it again.
struct OpenedDisc {
  std::unique_ptr<disc::Disc> disc;  // null for "none"
  std::string driveSetting;          // as set, but "demo" when auto found no drive
  std::shared_ptr<disc::SectorTroubles> troubles;  // what the retries of its failing sectors find
};

// Opens the disc a SONDRIFT_DRIVE value names, wrapped in the drive model when one is set, in
// front of that in the read offset correction when it is not 0, and in front of all in the
// retries of failing sectors (which tell the returned troubles what they find); auto without a hardware drive
// takes the demo disc, saying so on standard error as `program` does.
// A setting that cannot be honoured gives one line naming the setting and the reason.
Result<OpenedDisc> OpenDisc(const Settings& settings, const char* program = "sondrift");

struct Machine {
  // Boots with `disc` in the drive (none: the CD-ROM extensions are not installed); the
  // progress log and the terminal follow the settings.
  Machine(const Settings& settings, std::unique_ptr<disc::Disc> disc);

  Settings settings;
  // What the retries of the disc's failing sectors found; empty when nothing retries them.
  std::shared_ptr<disc::SectorTroubles> sectorTroubles = std::make_shared<disc::SectorTroubles>();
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

// The one line for an unusable setting, and exit status 2. The machine boots inside calls of the
// library's fixed interface, which has no way to carry such a failure back: the process ends here.
[[noreturn]] void StopOnSettingError(const Failure& failure);

}  // namespace platform
