/*
 * Turns environment variables into one Settings value, opens the disc it names and keeps the
 * single machine the process shares. On first use TheMachine reads the settings, opens the disc
 * and constructs the Machine, in that order, and a failure in either of the first two ends the
 * process. BootMachine bypasses both steps and installs a machine from settings and a disc its
 * caller already has. Parse errors travel upward as a Failure whose text already names the
 * setting, so the code that finally prints it adds only the program's name.
 */
#include "platform/machine.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "common/exit_status.h"
#include "common/setting_names.h"
#include "platform/console/run_record.h"
#include "platform/disc/demo_disc.h"
#include "platform/disc/disc_factory.h"
#include "platform/disc/drive_model.h"
#include "platform/disc/read_offset.h"
#include "platform/files/exact_copy.h"
#include "platform/files/flac_copy.h"
#include "platform/dos/dpmi_host.h"
#include "platform/status.h"
#include "platform/terminal/tty.h"
#include "platform/win16/user.h"

namespace platform {
namespace {

// Returns the owning pointer by reference so that TheMachine can fill it and BootMachine can swap
// it. Being local to the function, it is constructed on the first call, whatever the order of
// static initialisation elsewhere. It holds null until one of the two boots a machine.
std::unique_ptr<Machine>& Current() {
  static std::unique_ptr<Machine> machine;
  return machine;
}

// The value of the variable `name`: nullptr when it is not set. The one read of the environment.
const char* Read(const char* name) { return std::getenv(name); }

// "NAME: " and `reason`, the line for a setting that cannot be honoured.
Failure Refused(const char* name, std::string_view reason) {
  // Both parts are copied into the Failure, so callers may pass a temporary string as `reason`.
  return Failure{std::string(name) + ": " + std::string(reason)};
}

Result<std::uint32_t> ParseMemory(std::string_view text) {
  const Failure notBytes = Refused(setting_name::kDosMemory, "not a number of bytes: " + std::string(text));
  std::string_view digits = text;
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);  // 000512 is 512
  // Stripping zeros stops at one digit, so "000" still reads as 0, while an empty text is refused
  // here. The cap of ten digits, counted after the stripping, bounds the value at 9999999999,
  // which the 64-bit sum below holds without overflow.
  if (digits.empty() || digits.size() > 10) return notBytes;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return notBytes;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Compared while still 64 bits wide: cast first, 4294967296 would wrap to 0 and pass as a valid
  // size.
  if (value > dos::kMaxConventionalBytes)
    return Refused(setting_name::kDosMemory, "at most " + std::to_string(dos::kMaxConventionalBytes) +
                                                 " bytes of conventional memory exist, not " + std::string(text));
  return static_cast<std::uint32_t>(value);
}

Result<char> ParseDriveLetter(std::string_view text) {
  if (text.size() != 1 || !std::isalpha(static_cast<unsigned char>(text[0])))
    return Refused(setting_name::kDriveLetter, "not a drive letter A to Z: " + std::string(text));
  // Always upper case, which the Machine constructor relies on when it subtracts 'A' to get the
  // drive number.
  return static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
}

// The settings of the terminal and the progress log: a word they do not know stops the program.
Status ReadTerminalSettings(Settings& s) {
  // Unlike most settings here, one that is set but empty is still handed to the parser, which
  // decides what empty means; the same goes for the disc progress below.
  if (const char* v = Read(setting_name::kProgress)) {
    const std::optional<terminal::ProgressLog> log = terminal::ParseProgressLog(v);
    if (!log) return Refused(setting_name::kProgress, std::string("not stderr: ") + v);
    s.progress = *log;
  }
  if (const char* v = Read(setting_name::kDiscProgress)) {
    Result<std::optional<terminal::DiscReading>> disc = terminal::ParseDiscProgress(v);
    if (!disc.ok()) return Refused(setting_name::kDiscProgress, disc.error());
    s.discProgress = *disc;
  }
  const char* v = Read(setting_name::kTerminal);
  if (v && *v && std::string_view(v) != "none")
    return Refused(setting_name::kTerminal, std::string("not a setting this program knows (only none): ") + v);
  // Past the check above, a value that is not empty can only be "none", so testing for emptiness
  // is enough: unset or empty draws, "none" does not.
  s.drawOnTerminal = !(v && *v);
  return Status::Ok();
}

// `disc` behind the drive model of the settings, when they set one.
Result<std::unique_ptr<disc::Disc>> WrapInModel(std::unique_ptr<disc::Disc> disc, const Settings& settings) {
  // Without a model, or with no disc in the drive, the argument goes back as it came, null
  // included.
  if (!settings.driveModel || !disc) return disc;
  // A log may not be one of the files the disc is read from.
  const std::vector<std::string> discFiles = disc->FilesReadFrom();
  // The file list above has to be taken before this call, since the move leaves `disc` null.
  Result<std::unique_ptr<disc::DriveModel>> wrapped =
      disc::DriveModel::Create(std::move(disc), *settings.driveModel, discFiles);
  if (!wrapped.ok()) return Refused(setting_name::kDriveModel, wrapped.error());
  return wrapped;
}

// A setting that is yes, or unset or empty for no.
Result<bool> ReadYes(const char* name) {
  const char* v = Read(name);
  if (!v || !*v) return false;
  // The match is exact: "YES", "1" or "no" is refused instead of quietly counting as no.
  if (std::string_view(v) != "yes") return Refused(name, std::string("not yes: ") + v);
  return true;
}

// SONDRIFT_SECTOR_ATTEMPTS, SONDRIFT_SUSPECT_SECTORS, SONDRIFT_AGREED_READ, SONDRIFT_KEEP_GOING and
// SONDRIFT_UNATTENDED.
Status ReadRetries(Settings& s) {
  if (const char* v = Read(setting_name::kSectorAttempts); v && *v) {
    const Result<std::uint32_t> n = disc::ParseSectorAttempts(v);
    if (!n.ok()) return Refused(setting_name::kSectorAttempts, n.error());
    s.retries.attempts = *n;
  }
  if (const char* v = Read(setting_name::kSuspectSectors); v && *v) {
    Result<std::vector<disc::SectorSpan>> spans = disc::ParseSectorSpans(v);
    if (!spans.ok()) return Refused(setting_name::kSuspectSectors, spans.error());
    s.retries.suspects = std::move(spans).value();
  }
  if (const char* v = Read(setting_name::kAgreedRead); v && *v) {
    // This parser gets the retry settings themselves and returns only a Status, so there is no
    // value to store afterwards. The attempts and suspect sectors are already in place when it
    // runs.
    if (const Status agreed = disc::ParseAgreedRead(v, s.retries); !agreed.ok())
      return Refused(setting_name::kAgreedRead, agreed.error());
  }
  const Result<bool> keepGoing = ReadYes(setting_name::kKeepGoing);
  if (!keepGoing.ok()) return keepGoing.failure();
  s.retries.keepGoing = *keepGoing;
  const Result<bool> unattended = ReadYes(setting_name::kUnattended);
  if (!unattended.ok()) return unattended.failure();
  s.unattended = *unattended;
  return Status::Ok();
}

// SONDRIFT_READ_PASS: a whole number from 1 to 999999.
Result<std::uint32_t> ParseReadPass(std::string_view text) {
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars takes no leading space or plus sign and reports overflow through `ec`. Comparing
  // `end` with the end of the text refuses trailing characters, so "12x" fails although 12 was
  // read.
  if (ec != std::errc() || end != text.data() + text.size() || n < 1 || n > 999999)
    return Refused(setting_name::kReadPass, "not a whole number from 1 to 999999: " + std::string(text));
  return n;
}

// SONDRIFT_DRIVE_MODEL as set, and with kRead parsed, with the pass of SONDRIFT_READ_PASS.
Status ReadDriveModel(Settings& s, DriveModelSetting model) {
  const char* description = Read(setting_name::kDriveModel);
  if (!description || !*description) return Status::Ok();
  // Stored before the early return below, so a caller that leaves the model to the runs still gets
  // the text while driveModel stays empty.
  s.driveModelDescription = description;
  if (model != DriveModelSetting::kRead) return Status::Ok();
  Result<disc::DriveModelSettings> parsed = disc::ParseDriveModel(description);
  if (!parsed.ok()) return Refused(setting_name::kDriveModel, parsed.error());
  s.driveModel = std::move(parsed).value();
  // The pass belongs to the model, so it is read only once a model has been parsed; without one
  // its value is not looked at.
  if (const char* pass = Read(setting_name::kReadPass); pass && *pass) {
    const Result<std::uint32_t> n = ParseReadPass(pass);
    if (!n.ok()) return n.failure();
    s.driveModel->pass = *n;
  }
  return Status::Ok();
}

}  // namespace

// Stops at the first setting that is refused, so a user with several bad ones sees them one at a
// time, in the order read here.
Result<Settings> SettingsFromEnvironment(DriveModelSetting model) {
  Settings s;
  if (const char* v = Read(setting_name::kDrive); v && *v) s.drive = v;
  // Read after the drive variable so that the argument wins when both are set. The flag makes
  // OpenDisc leave the variable's name out of its error line.
  if (const char* v = Read(setting_name::kDriveArgument); v && *v) {
    s.drive = v;
    s.driveFromArgument = true;
  }
  if (const char* v = Read(setting_name::kDosMemory); v && *v) {
    const Result<std::uint32_t> bytes = ParseMemory(v);
    if (!bytes.ok()) return bytes.failure();
    s.dosMemory = *bytes;
  }
  if (const char* v = Read(setting_name::kReadOffset); v && *v) {  // empty: the default, as unset
    const Result<std::int32_t> offset = disc::ParseReadOffset(v);
    if (!offset.ok()) return Refused(setting_name::kReadOffset, offset.error());
    s.readOffset = *offset;
    // Tells an explicit 0 apart from no setting, which the offset alone cannot.
    s.readOffsetSet = true;
  }
  if (const char* v = Read(setting_name::kDriveLetter); v && *v) {
    const Result<char> letter = ParseDriveLetter(v);
    if (!letter.ok()) return letter.failure();
    s.driveLetter = *letter;
  }
  if (const Status checked = ReadTerminalSettings(s); !checked.ok()) return checked.failure();
  if (const Status retries = ReadRetries(s); !retries.ok()) return retries.failure();
  if (const char* v = Read(console::kRunRecordVariable)) {
    Result<std::string> path = console::RunRecordSetting(v);
    if (!path.ok()) return path.failure();
    s.runRecord = std::move(path).value();
  }
  // This parser and the three after it receive the raw result of Read, a null pointer when the
  // variable is not set.
  const Result<bool> blocks = console::RunRecordBlocksSetting(Read(console::kRunRecordBlocksVariable));
  if (!blocks.ok()) return blocks.failure();
  s.runRecordBlocks = *blocks;
  const Result<bool> only = console::RunRecordOnlySetting(Read(console::kRunRecordOnlyVariable));
  if (!only.ok()) return only.failure();
  s.runRecordOnly = *only;
  Result<std::string> copy = files::ExactCopySetting(Read(setting_name::kExactCopy));
  if (!copy.ok()) return copy.failure();
  s.exactCopy = std::move(copy).value();
  const Result<unsigned> threads = files::FlacThreadsSetting(Read(setting_name::kFlacThreads));
  if (!threads.ok()) return threads.failure();
  s.flacThreads = *threads;
  // Read last: a malformed model is refused even when there is no disc for it to wrap.
  if (const Status read = ReadDriveModel(s, model); !read.ok()) return read.failure();
  return s;
}

Result<OpenedDisc> OpenDisc(const Settings& settings, const char* program) {
  OpenedDisc opened{nullptr, settings.drive, nullptr};
  // Returns with both the disc and the troubles null; TheMachine checks for the latter.
  if (settings.drive == "none") return opened;
  if (settings.drive == "demo") {
    opened.disc = std::make_unique<disc::DemoDisc>();
  } else if (settings.drive == "auto") {
    opened.disc = disc::OpenFirstHardwareDrive();
    if (!opened.disc) {
      std::fprintf(stderr, "%s: no CD-ROM drive found; using the built-in demo disc\n", program);
      opened.disc = std::make_unique<disc::DemoDisc>();
      // Recorded so that opening this value again goes straight to the demo disc without another
      // search for a drive.
      opened.driveSetting = "demo";
    }
  } else {
    Result<std::unique_ptr<disc::Disc>> image = disc::OpenDiscPath(settings.drive);
    // For a path x.iso the line starts "x.iso: " when it came as the argument, and with the
    // variable's name in front of that otherwise.
    if (!image.ok())
      return Failure{(settings.driveFromArgument ? "" : std::string(setting_name::kDrive) + ": ") + settings.drive +
                     ": " + image.error()};
    opened.disc = std::move(image).value();
  }
  // The wrapping order matters: the model sits closest to the disc, so the offset correction and
  // the retries work on what the model delivers.
  Result<std::unique_ptr<disc::Disc>> wrapped = WrapInModel(std::move(opened.disc), settings);
  if (!wrapped.ok()) return wrapped.failure();
  opened.disc = disc::WrapInReadOffset(std::move(wrapped).value(), settings.readOffset);
  // Shared between the retry layer and the caller, so it must exist before the disc is wrapped
  // below.
  opened.troubles = std::make_shared<disc::SectorTroubles>();
  opened.disc = disc::WrapInRetries(std::move(opened.disc), settings.retries, opened.troubles);
  return opened;
}

// `conventional` is built on `memory`, which works because the header declares `memory` first:
// members are initialised in declaration order, not in the order of this list.
Machine::Machine(const Settings& s, std::unique_ptr<disc::Disc> disc)
    : settings(s), conventional(memory, s.dosMemory) {
  // These calls set state outside the machine, so booting another machine applies its settings
  // over those of the one before.
  terminal::SetProgressLog(s.progress);
  files::SetFlacCopyThreads(s.flacThreads);
  terminal::SetDiscProgress(s.discProgress);
  terminal::SetTerminalEnabled(s.drawOnTerminal);
  win16::AnswerMessageBoxesAtOnce(s.unattended);
  if (disc) {
    // The extensions take a drive number counted from A as 0: 'D' gives 3. Settings built by hand
    // must therefore hold an upper-case letter too.
    cdrom = std::make_unique<cdrom::CdromExtensions>(
        memory, static_cast<std::uint8_t>(s.driveLetter - 'A'),
        std::make_unique<cdrom::DeviceDriver>(std::move(disc)));
    cdrom->InstallOn(interrupts);
  }
}

void StopOnSettingError(const Failure& failure) {
  std::fprintf(stderr, "sondrift: %s\n", failure.reason.c_str());
  std::fflush(stderr);
  std::exit(exit_status::kSetting);
}

Machine& TheMachine() {
  std::unique_ptr<Machine>& machine = Current();
  // A machine installed earlier by BootMachine is returned as it is, and the environment is not
  // read here.
  if (!machine) {
    const Result<Settings> settings = SettingsFromEnvironment();
    if (!settings.ok()) StopOnSettingError(settings.failure());
    Result<OpenedDisc> opened = OpenDisc(*settings);
    if (!opened.ok()) StopOnSettingError(opened.failure());
    machine = std::make_unique<Machine>(*settings, std::move(opened->disc));
    // The guard keeps the empty record the machine was constructed with when no disc was opened,
    // so sectorTroubles does not become null.
    if (opened->troubles) machine->sectorTroubles = opened->troubles;
  }
  return *machine;
}

void BootMachine(const Settings& settings, std::unique_ptr<disc::Disc> disc) {
  // The old machine, with the disc it owns, is destroyed before the new one is constructed;
  // assignment alone would have both alive for a moment. References obtained from TheMachine
  // earlier dangle from here on. The new machine starts with its own empty sectorTroubles, so a
  // caller with a record from OpenDisc has to attach it.
  Current().reset();
  Current() = std::make_unique<Machine>(settings, std::move(disc));
}

}  // namespace platform

// Goes through TheMachine, so the first such interrupt may boot the machine, and a setting that is
// refused then ends the process inside this call.
bool DpmiSimulateRealModeInterrupt(std::uint8_t vector, std::uint8_t flags,
                                   std::uint16_t stackWords, RCALLSTRUCT* regs) {
  return dos::SimulateRealModeInterrupt(platform::TheMachine().interrupts, vector, flags,
                                        stackWords, regs);
}
