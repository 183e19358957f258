#include "platform/machine.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "common/exit_status.h"
#include "platform/disc/demo_disc.h"
#include "platform/disc/disc_factory.h"
#include "platform/disc/drive_model.h"
#include "platform/dos/dpmi_host.h"

namespace platform {
namespace {

std::unique_ptr<Machine>& Current() {
  static std::unique_ptr<Machine> machine;
  return machine;
}

std::uint32_t ParseMemory(std::string_view text) {
  std::string_view digits = text;
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);  // 000512 is 512
  if (digits.empty() || digits.size() > 10)
    throw SettingError("SONDRIFT_DOS_MEMORY: not a number of bytes: " + std::string(text));
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c)))
      throw SettingError("SONDRIFT_DOS_MEMORY: not a number of bytes: " + std::string(text));
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > dos::kMaxConventionalBytes)
    throw SettingError("SONDRIFT_DOS_MEMORY: at most " + std::to_string(dos::kMaxConventionalBytes) +
                       " bytes of conventional memory exist, not " + std::string(text));
  return static_cast<std::uint32_t>(value);
}

}  // namespace

Settings SettingsFromEnvironment() {
  Settings s;
  if (const char* v = std::getenv("SONDRIFT_DRIVE"); v && *v) s.drive = v;
  if (const char* v = std::getenv("SONDRIFT_DRIVE_MODEL")) s.driveModel = v;
  if (const char* v = std::getenv("SONDRIFT_DOS_MEMORY")) s.dosMemory = ParseMemory(v);
  if (const char* v = std::getenv("SONDRIFT_DRIVE_LETTER")) {
    if (std::string_view(v).size() != 1 || !std::isalpha(static_cast<unsigned char>(*v)))
      throw SettingError(std::string("SONDRIFT_DRIVE_LETTER: not a drive letter A to Z: ") + v);
    s.driveLetter = static_cast<char>(std::toupper(static_cast<unsigned char>(*v)));
  }
  if (const char* v = std::getenv("SONDRIFT_PROGRESS")) {
    const std::optional<terminal::ProgressLog> log = terminal::ParseProgressLog(v);
    if (!log) throw SettingError(std::string("SONDRIFT_PROGRESS: not stderr: ") + v);
    s.progress = *log;
  }
  // Read by the terminal code; checked here so that a word it does not know stops the program.
  if (const char* v = std::getenv("SONDRIFT_TERMINAL"); v && *v && std::string_view(v) != "none")
    throw SettingError(std::string("SONDRIFT_TERMINAL: not a setting this program knows (only none): ") + v);
  return s;
}

std::unique_ptr<disc::Disc> OpenDisc(const Settings& settings) {
  std::unique_ptr<disc::Disc> disc;
  // A malformed model is refused even when there is no disc for it to wrap.
  if (const platform::Result<disc::DriveModelSettings> model = disc::ParseDriveModel(settings.driveModel); !model.ok())
    throw SettingError("SONDRIFT_DRIVE_MODEL: " + model.error());
  if (settings.drive == "none") return nullptr;
  if (settings.drive == "demo") {
    disc = std::make_unique<disc::DemoDisc>();
  } else if (settings.drive == "auto") {
    disc = disc::OpenFirstHardwareDrive();
    if (!disc) {
      std::fputs("sondrift: no CD-ROM drive found; using the built-in demo disc\n", stderr);
      disc = std::make_unique<disc::DemoDisc>();
    }
  } else {
    platform::Result<std::unique_ptr<disc::Disc>> opened = disc::OpenDiscPath(settings.drive);
    if (!opened.ok()) throw SettingError("SONDRIFT_DRIVE: " + settings.drive + ": " + opened.error());
    disc = std::move(opened).value();
  }
  if (!settings.driveModel.empty()) {
    // A log may not be one of the files the disc is read from.
    const bool image = settings.drive != "demo" && settings.drive != "auto";
    const std::vector<std::string> discFiles = image ? disc::DiscImageFiles(settings.drive) : std::vector<std::string>();
    platform::Result<std::unique_ptr<disc::Disc>> wrapped =
        disc::WrapInDriveModel(std::move(disc), settings.driveModel, discFiles);
    if (!wrapped.ok()) throw SettingError("SONDRIFT_DRIVE_MODEL: " + wrapped.error());
    disc = std::move(wrapped).value();
  }
  return disc;
}

Machine::Machine(const Settings& s, std::unique_ptr<disc::Disc> disc)
    : settings(s), conventional(memory, s.dosMemory) {
  terminal::SetProgressLog(s.progress);
  if (disc) {
    cdrom = std::make_unique<cdrom::CdromExtensions>(
        memory, static_cast<std::uint8_t>(s.driveLetter - 'A'),
        std::make_unique<cdrom::DeviceDriver>(std::move(disc)));
    cdrom->InstallOn(interrupts);
  }
}

void StopOnSettingError(const SettingError& error) {
  std::fprintf(stderr, "sondrift: %s\n", error.what());
  std::fflush(stderr);
  std::exit(exit_status::kSetting);
}

Machine& TheMachine() {
  std::unique_ptr<Machine>& machine = Current();
  if (!machine) {
    try {
      const Settings settings = SettingsFromEnvironment();
      machine = std::make_unique<Machine>(settings, OpenDisc(settings));
    } catch (const SettingError& error) {
      StopOnSettingError(error);
    }
  }
  return *machine;
}

void BootMachine(const Settings& settings, std::unique_ptr<disc::Disc> disc) {
  Current().reset();
  Current() = std::make_unique<Machine>(settings, std::move(disc));
}

}  // namespace platform

bool DpmiSimulateRealModeInterrupt(std::uint8_t vector, std::uint8_t flags,
                                   std::uint16_t stackWords, RCALLSTRUCT* regs) {
  return dos::SimulateRealModeInterrupt(platform::TheMachine().interrupts, vector, flags,
                                        stackWords, regs);
}
