/*
 * Turns environment variables into checked settings, opens the disc they choose and keeps the one
 * machine of the process, on whose interrupt table the DPMI call runs. TheMachine builds it on
 * first use, from SettingsFromEnvironment through OpenDisc to the Machine constructor, and ends
 * the process when a setting is bad. BootMachine puts a machine made from given settings in the
 * same slot, so calling it first keeps the environment out of it.
 */
#include "platform/machine.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "common/exit_status.h"
#include "platform/console/run_record.h"
#include "platform/disc/demo_disc.h"
#include "platform/disc/disc_factory.h"
#include "platform/disc/drive_model.h"
#include "platform/disc/read_offset.h"
#include "platform/dos/dpmi_host.h"
#include "platform/status.h"

namespace platform {
namespace {

// The slot TheMachine and BootMachine share, returned by reference so that they can fill it; it is
// empty until one of them does.
std::unique_ptr<Machine>& Current() {
  static std::unique_ptr<Machine> machine;
  return machine;
}

Result<std::uint32_t> ParseMemory(std::string_view text) {
  const Failure notBytes{"SONDRIFT_DOS_MEMORY: not a number of bytes: " + std::string(text)};
  std::string_view digits = text;
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);  // 000512 is 512
  // Leading zeros are gone by now and do not count against the ten digits, which keep value at or
  // below 9999999999, well inside 64 bits. The loop above leaves one digit, so "000" means 0,
  // while an empty setting is refused.
  if (digits.empty() || digits.size() > 10) return notBytes;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return notBytes;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > dos::kMaxConventionalBytes)
    return Failure{"SONDRIFT_DOS_MEMORY: at most " + std::to_string(dos::kMaxConventionalBytes) +
                   " bytes of conventional memory exist, not " + std::string(text)};
  return static_cast<std::uint32_t>(value);
}

Result<char> ParseDriveLetter(std::string_view text) {
  if (text.size() != 1 || !std::isalpha(static_cast<unsigned char>(text[0])))
    return Failure{"SONDRIFT_DRIVE_LETTER: not a drive letter A to Z: " + std::string(text)};
  // Upper case matters later: Machine subtracts 'A' to get the drive number, so "d" becomes 'D'
  // and then 3.
  return static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
}

// The settings read by the terminal code and the progress log, checked here so that a word they
// do not know stops the program.
Status CheckTerminalSettings(Settings& s) {
  if (const char* v = std::getenv("SONDRIFT_PROGRESS")) {
    const std::optional<terminal::ProgressLog> log = terminal::ParseProgressLog(v);
    if (!log) return Failure{std::string("SONDRIFT_PROGRESS: not stderr: ") + v};
    s.progress = *log;
  }
  if (const char* v = std::getenv(terminal::kDiscProgressVariable)) {
    Result<std::optional<terminal::DiscReading>> disc = terminal::ParseDiscProgress(v);
    if (!disc.ok()) return Failure{std::string(terminal::kDiscProgressVariable) + ": " + disc.error()};
    s.discProgress = *disc;
  }
  if (const char* v = std::getenv("SONDRIFT_TERMINAL"); v && *v && std::string_view(v) != "none")
    return Failure{std::string("SONDRIFT_TERMINAL: not a setting this program knows (only none): ") + v};
  return Status::Ok();
}

// `disc` behind the drive model of the settings, when they set one.
Result<std::unique_ptr<disc::Disc>> WrapInModel(std::unique_ptr<disc::Disc> disc, const Settings& settings) {
  if (!settings.driveModel || !disc) return disc;
  // A log may not be one of the files the disc is read from.
  const std::vector<std::string> discFiles = disc->FilesReadFrom();
  // The file list is taken before this call because the move leaves disc null.
  Result<std::unique_ptr<disc::DriveModel>> wrapped =
      disc::DriveModel::Create(std::move(disc), *settings.driveModel, discFiles);
  if (!wrapped.ok()) return Failure{"SONDRIFT_DRIVE_MODEL: " + wrapped.error()};
  return wrapped;
}

// SONDRIFT_READ_PASS: a whole number from 1 to 999999.
Result<std::uint32_t> ParseReadPass(std::string_view text) {
  std::uint32_t n = 0;
  // For an unsigned number from_chars takes no sign or leading space and reports overflow in ec;
  // comparing end refuses trailing text, so "12x" fails although 12 was parsed.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < 1 || n > 999999)
    return Failure{std::string(kReadPassVariable) + ": not a whole number from 1 to 999999: " + std::string(text)};
  return n;
}

}  // namespace

Result<Settings> SettingsFromEnvironment(DriveModelSetting model) {
  Settings s;
  if (const char* v = std::getenv("SONDRIFT_DRIVE"); v && *v) s.drive = v;
  // Read second so that it overrides SONDRIFT_DRIVE; the flag makes OpenDisc leave that variable's
  // name out of its error message.
  if (const char* v = std::getenv(kDriveArgumentVariable); v && *v) {
    s.drive = v;
    s.driveFromArgument = true;
  }
  if (const char* v = std::getenv("SONDRIFT_DOS_MEMORY")) {
    const Result<std::uint32_t> bytes = ParseMemory(v);
    if (!bytes.ok()) return bytes.failure();
    s.dosMemory = *bytes;
  }
  if (const char* v = std::getenv("SONDRIFT_READ_OFFSET")) {
    const Result<std::int32_t> offset = disc::ParseReadOffset(v);
    if (!offset.ok()) return Failure{"SONDRIFT_READ_OFFSET: " + offset.error()};
    s.readOffset = *offset;
  }
  if (const char* v = std::getenv("SONDRIFT_DRIVE_LETTER")) {
    const Result<char> letter = ParseDriveLetter(v);
    if (!letter.ok()) return letter.failure();
    s.driveLetter = *letter;
  }
  if (const Status checked = CheckTerminalSettings(s); !checked.ok()) return checked.failure();
  if (const char* v = std::getenv(console::kRunRecordVariable)) {
    Result<std::string> path = console::RunRecordSetting(v);
    if (!path.ok()) return path.failure();
    s.runRecord = std::move(path).value();
  }
  // Read last: a malformed model is refused even when there is no disc for it to wrap.
  const char* description = std::getenv("SONDRIFT_DRIVE_MODEL");
  // Unless the caller asks for kRead the description is not even parsed. The read pass is looked
  // at only once a model exists, since it is stored inside it.
  if (model == DriveModelSetting::kRead && description && *description) {
    Result<disc::DriveModelSettings> parsed = disc::ParseDriveModel(description);
    if (!parsed.ok()) return Failure{"SONDRIFT_DRIVE_MODEL: " + parsed.error()};
    s.driveModel = std::move(parsed).value();
    if (const char* pass = std::getenv(kReadPassVariable); pass && *pass) {
      const Result<std::uint32_t> n = ParseReadPass(pass);
      if (!n.ok()) return n.failure();
      s.driveModel->pass = *n;
    }
  }
  return s;
}

Result<OpenedDisc> OpenDisc(const Settings& settings, const char* program) {
  OpenedDisc opened{nullptr, settings.drive};
  // Returns before the wrappers with a null disc, for which Machine installs no CD-ROM extensions.
  if (settings.drive == "none") return opened;
  if (settings.drive == "demo") {
    opened.disc = std::make_unique<disc::DemoDisc>();
  } else if (settings.drive == "auto") {
    opened.disc = disc::OpenFirstHardwareDrive();
    if (!opened.disc) {
      std::fprintf(stderr, "%s: no CD-ROM drive found; using the built-in demo disc\n", program);
      opened.disc = std::make_unique<disc::DemoDisc>();
      opened.driveSetting = "demo";
    }
  } else {
    Result<std::unique_ptr<disc::Disc>> image = disc::OpenDiscPath(settings.drive);
    if (!image.ok())
      return Failure{(settings.driveFromArgument ? "" : "SONDRIFT_DRIVE: ") + settings.drive + ": " + image.error()};
    opened.disc = std::move(image).value();
  }
  // The order of the layers counts: the drive model wraps the disc itself and the read offset is
  // applied outside it. The demo disc passes through both steps too.
  Result<std::unique_ptr<disc::Disc>> wrapped = WrapInModel(std::move(opened.disc), settings);
  if (!wrapped.ok()) return wrapped.failure();
  opened.disc = disc::WrapInReadOffset(std::move(wrapped).value(), settings.readOffset);
  return opened;
}

Machine::Machine(const Settings& s, std::unique_ptr<disc::Disc> disc)
    : settings(s), conventional(memory, s.dosMemory) {
  terminal::SetProgressLog(s.progress);
  terminal::SetDiscProgress(s.discProgress);
  if (disc) {
    cdrom = std::make_unique<cdrom::CdromExtensions>(
        memory, static_cast<std::uint8_t>(s.driveLetter - 'A'),
        std::make_unique<cdrom::DeviceDriver>(std::move(disc)));
    cdrom->InstallOn(interrupts);
  }
}

// Does not return: std::exit ends the process, so TheMachine can use each result right after its
// check.
void StopOnSettingError(const Failure& failure) {
  std::fprintf(stderr, "sondrift: %s\n", failure.reason.c_str());
  std::fflush(stderr);
  std::exit(exit_status::kSetting);
}

Machine& TheMachine() {
  std::unique_ptr<Machine>& machine = Current();
  if (!machine) {
    // The environment is read only while the slot is empty; changing a variable once a machine
    // exists has no effect here.
    const Result<Settings> settings = SettingsFromEnvironment();
    if (!settings.ok()) StopOnSettingError(settings.failure());
    Result<OpenedDisc> opened = OpenDisc(*settings);
    if (!opened.ok()) StopOnSettingError(opened.failure());
    machine = std::make_unique<Machine>(*settings, std::move(opened->disc));
  }
  return *machine;
}

void BootMachine(const Settings& settings, std::unique_ptr<disc::Disc> disc) {
  // Destroys the old machine before the new one is built; the assignment alone would have both
  // alive at once. References from an earlier TheMachine() dangle from here on.
  Current().reset();
  Current() = std::make_unique<Machine>(settings, std::move(disc));
}

}  // namespace platform

bool DpmiSimulateRealModeInterrupt(std::uint8_t vector, std::uint8_t flags,
                                   std::uint16_t stackWords, RCALLSTRUCT* regs) {
  // This call may be what builds the machine, so a bad setting can end the process here instead of
  // returning a carry flag.
  return dos::SimulateRealModeInterrupt(platform::TheMachine().interrupts, vector, flags,
                                        stackWords, regs);
}
