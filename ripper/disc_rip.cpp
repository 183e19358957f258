#include "ripper/disc_rip.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "common/exit_status.h"
#include "common/setting_names.h"
#include "platform/files/folder_lock.h"
#include "platform/files/output_files.h"
#include "platform/files/private_folder.h"
#include "platform/disc/read_offset.h"
#include "platform/machine.h"
#include "platform/programs/child_process.h"
#include "ripper/accuraterip_lookup.h"
#include "ripper/ctdb_lookup.h"
#include "ripper/disc_choice.h"
#include "ripper/disc_info.h"
#include "ripper/drive_name.h"
#include "ripper/drive_offsets.h"
#include "ripper/drive_model_setting.h"
#include "ripper/earlier_rip.h"
#include "ripper/folder_files.h"
#include "ripper/image_files.h"
#include "ripper/image_rip.h"
#include "ripper/messages.h"
#include "ripper/drive_probe_run.h"
#include "ripper/offset_finder_disc.h"
#include "ripper/output_claims.h"
#include "ripper/playlists.h"
#include "ripper/pressing_check.h"
#include "ripper/resumption.h"
#include "ripper/rip_loop.h"
#include "ripper/rip_report.h"
#include "ripper/run_record_folder.h"
#include "ripper/starting_log.h"
#include "ripper/track_choice.h"
#include "ripper/track_files.h"

namespace {

// What a rip has settled before it touches the folder.
struct PlannedRip {
  platform::Settings settings;      // read once, the drive model left to the runs
  RipDriveModel model;
  RipSource disc;
  std::vector<std::size_t> chosen;  // the tracks to rip, in order (the hidden track before track 1)
  std::string sondrift;             // the program beside this one
  std::string readOffsetSource;     // where settings.readOffset came from
  std::string readOffsetNote;       // why the drive offset list gave none, when it did not
};

// The formats asked for; without --format, --name or --force, a folder whose log tells a rip of
// 32 kHz files only (one written before exact copies) goes on as it is.
TrackFormats FormatsOfRip(const Arguments& args) {
  if (args.formatsGiven || args.nameGiven || args.force) return args.formats;
  const std::optional<std::string> log = files::ReadSmallFile(kRipLogName, kMostRipLogBytes);
  if (log && IsOwnRipLog(*log) && IsRipOfWav32Only(*log)) return kEarlierFormats;
  return args.formats;
}

// `offset` as every run's read offset: in the settings and the runs' environment.
void UseReadOffset(platform::Settings& settings, std::int32_t offset) {
  settings.readOffset = offset;
  ::setenv(setting_name::kReadOffset, std::to_string(offset).c_str(), 1);
}

// The read offset the runs take: SONDRIFT_READ_OFFSET when set, else the drive's correction in
// the --drive-offsets list; where it came from, or the reason the list cannot be read. Where the
// list gives none, `note` says why.
platform::Result<std::string> TakeReadOffset(const Arguments& args, const Album& album, platform::Settings& settings,
                                             std::string& note) {
  if (settings.readOffsetSet) return std::string("setting");
  if (args.driveOffsetsFile.empty()) return std::string("none");
  platform::Result<std::vector<DriveOffsetEntry>> table = ReadDriveOffsets(args.driveOffsetsFile);
  if (!table.ok()) return table.failure();
  const std::optional<std::int32_t> correction = DriveCorrection(*table, album.drive);
  if (!correction || *correction < -disc::kMaxReadOffsetSamples || *correction > disc::kMaxReadOffsetSamples) {
    const std::string drive = album.drive.vendor + " - " + album.drive.model;
    note = album.deviceNode.empty() ? "the drive offset list is for drives, not an image"
           : correction             ? "the drive offset list's correction for \"" + drive + "\" is past 5880 samples"
                                    : "the drive offset list names no \"" + drive + "\"";
    return std::string("none");
  }
  UseReadOffset(settings, *correction);
  return std::string("table");
}

// Every setting and argument checked before anything is written, the disc read, the tracks
// chosen and sondrift found; else (and for --info, once it is told) the exit status.
std::variant<PlannedRip, int> PlanRip(const Arguments& args) {
  ::unsetenv(setting_name::kDriveArgument);  // a disc comes from PATH or SONDRIFT_DRIVE only
  // The drive model and its read pass are the runs' to read; this program checks the model and
  // takes its description as set.
  platform::Result<platform::Settings> settings =
      platform::SettingsFromEnvironment(platform::DriveModelSetting::kLeftToRuns);
  if (!settings.ok()) return Fail(settings.error(), exit_status::kSetting);
  platform::Result<RipDriveModel> model = CheckDriveModel(*settings);
  if (!model.ok()) return Fail(model.error(), exit_status::kSetting);
  std::variant<RipSource, int> opened = OpenAlbum(*settings, args.path);
  if (const int* status = std::get_if<int>(&opened)) return *status;
  RipSource& disc = std::get<RipSource>(opened);
  const Album& album = disc.album;
  if (args.info) return Print(DiscInfoText(album, disc.drive));
  if (args.findOffset) return FindOffsetRun(args, *settings, album);
  if (args.analyze) return AnalyzeRun(args, *settings, *model, album);
  if (AudioTracks(album).empty()) return Fail("the disc has no audio tracks", exit_status::kFault);
  if (args.image) {
    if (const std::optional<std::string> refused = ImageRefusal(album)) return Fail(*refused, exit_status::kFault);
    NameImageFiles(disc.album, args.nameTemplate);
  } else {
    NameTrackFiles(disc.album, FormatsOfRip(args), args.nameTemplate);
  }
  std::string offsetNote;
  platform::Result<std::string> offsetSource = TakeReadOffset(args, album, *settings, offsetNote);
  if (!offsetSource.ok()) return Fail("--drive-offsets: " + offsetSource.error(), exit_status::kSetting);
  platform::Result<std::vector<std::size_t>> chosen = ChosenTracks(album, args.tracks);
  if (!chosen.ok()) return Fail(chosen.error(), exit_status::kSetting);
  // The hidden track goes with track 1, before it.
  if (album.hidden && !chosen->empty() && chosen->front() == 0) chosen->insert(chosen->begin(), kHiddenTrack);

  // Every run's record goes in a folder under TMPDIR: one that takes none stops the rip here.
  if (const RunRecordFolder probe; probe.Path().empty())
    return Fail("TMPDIR: " + probe.Error() + "; nothing was written", exit_status::kSetting);
  // The record folders of a run that was killed went with it.
  files::RemoveEndedProcessFolders(kRunRecordFolderPrefix);

  std::string sondrift = programs::ProgramBesideSelf("sondrift");
  if (sondrift.empty() || ::access(sondrift.c_str(), X_OK) != 0)
    return Fail("cannot find sondrift beside this program (" + sondrift + ")", exit_status::kFault);
  return PlannedRip{std::move(settings).value(), std::move(model).value(), std::move(disc),
                    std::move(chosen).value(), std::move(sondrift), std::move(offsetSource).value(),
                    std::move(offsetNote)};
}

// With no read offset set or listed, the rip of a drive's disc with an AccurateRip response
// finds the offset from the disc first (one set is always preferred): every run takes it when
// exactly one is found and the line saying so is printed once; else the runs read at 0, the
// reason told.
void FindReadOffsetWhenUnset(PlannedRip& rip, const AccurateRipLookup& lookup, RipLog& log) {
  const Album& album = rip.disc.album;
  const bool search = rip.readOffsetSource == "none" && lookup.state == AccurateRipLookup::State::kHave &&
                      !album.deviceNode.empty();
  const FoundReadOffset found =
      search ? FindRipReadOffset(rip.settings, DriveForRuns(rip.disc.drive, album), album, lookup) : FoundReadOffset{};
  if (!found.offset) {
    if (!rip.readOffsetNote.empty()) Tell(rip.readOffsetNote + ": read offset 0");
    if (search) Tell(found.text);
    return;
  }
  if (!rip.readOffsetNote.empty()) Tell(rip.readOffsetNote);
  UseReadOffset(rip.settings, *found.offset);
  rip.readOffsetSource = log.settings.readOffsetSource = "found";
  log.settings.readOffset = *found.offset;
  std::printf("%s\n", found.text.c_str());
}

// The sheet and playlist while the rip goes on: every track they describe, those not ripped whole
// by now (to come, under way, or ripped badly) marked incomplete and out of the playlist, so that
// whenever the run is killed the lists claim no file that is not whole.
bool WriteListsSoFar(const Album& album, const std::vector<std::size_t>& described, const Resumption& resumption,
                     const std::vector<std::size_t>& chosen, const Progress& progress) {
  std::set<std::size_t> incomplete = progress.incomplete;
  incomplete.insert(resumption.leftoverBroken.begin(), resumption.leftoverBroken.end());
  for (std::size_t i : chosen)
    if (std::find(progress.attempted.begin(), progress.attempted.end(), i) == progress.attempted.end())
      incomplete.insert(i);
  return WriteLists(album, described, incomplete);
}

// The sheet and playlist at the end: the files this run left and those of earlier runs, in disc
// order, the incomplete ones marked.
bool WriteFinalLists(const Album& album, const std::vector<std::size_t>& described, const Resumption& resumption,
                     const Progress& progress) {
  std::vector<std::size_t> listed;
  std::set<std::size_t> incomplete = progress.incomplete;
  incomplete.insert(resumption.leftoverBroken.begin(), resumption.leftoverBroken.end());
  for (std::size_t i : described)
    if (resumption.kept.contains(i) || resumption.leftover.contains(i) ||
        std::find(progress.attempted.begin(), progress.attempted.end(), i) != progress.attempted.end())
      listed.push_back(i);
  return WriteLists(album, listed, incomplete);
}

// The rip's end: the sheet, the playlist and the finished log, and the summary line; `status`,
// or a fault when the rip was complete but a file cannot be written.
int FinishRip(const Album& album, const std::vector<std::size_t>& described, const Resumption& resumption,
              const Progress& progress, RipLog& log, int status) {
  const bool listed = log.image ? WriteImageLists(album, progress.complete == described.size() && status == exit_status::kComplete)
                                : WriteFinalLists(album, described, resumption, progress);
  if (!listed && status == exit_status::kComplete) status = exit_status::kFault;
  log.finished = true;
  if (!WriteLog(log) && status == exit_status::kComplete) status = exit_status::kFault;
  std::printf("%s\n", SourceText(album).c_str());
  std::printf("%zu of %zu audio tracks ripped completely", progress.complete + resumption.kept.size(),
              described.size());
  // Every range of sectors that did not read, read only when tried again or differed between
  // reads, counted here and listed in the log.
  if (const std::size_t suspicious = SuspiciousPositions(log).size(); suspicious > 0)
    std::printf("; %zu suspicious position%s (%s)", suspicious, suspicious == 1 ? "" : "s", kRipLogName);
  std::printf("\n");
  if (const std::optional<std::int32_t> pressing = PressingOfDisc(log)) std::printf("%s\n", DiscPressingText(*pressing).c_str());
  return status;
}

// Ends the process as SONDRIFT ends on a hang-up, SIGTERM or SIGQUIT: by that signal, once the
// files are whole (SIGQUIT, taken as SIGTERM, leaves no core file). The lock goes with the
// process; its file is removed first.
void EndBySignal(int signal) {
  std::fflush(stdout);
  if (signal == SIGQUIT) {
    const struct rlimit none {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
  }
  std::signal(signal, SIG_DFL);
  ::unlink(kLockName);
  std::raise(signal);
}

// A folder holds one kind of rip, its tracks' files or the disc's image: a rip of the other
// kind there would leave the earlier files named by no sheet. exit_status::kComplete, or, the
// reason told, a fault (--force rips beside them all the same).
int RefuseOtherKindOfRip(const Arguments& args) {
  if (args.force) return exit_status::kComplete;
  const std::optional<std::string> log = files::ReadSmallFile(kRipLogName, kMostRipLogBytes);
  if (!log || !IsOwnRipLog(*log)) return exit_status::kComplete;
  const bool imageRip = !ImageSection(*log).empty();
  if (args.image && !imageRip && log->find("\n    file: ") != std::string::npos)
    return Fail(std::string("this folder holds a rip of the disc's tracks (") + kRipLogName +
                    "); nothing was ripped: --image writes its file in a folder of its own (--force writes it beside them)",
                exit_status::kFault);
  if (!args.image && imageRip)
    return Fail(std::string("this folder holds a rip of the disc's image (") + kRipLogName +
                    "); nothing was ripped: rip the tracks in a folder of their own (--force rips them beside it)",
                exit_status::kFault);
  return exit_status::kComplete;
}

// The disc's image (--image) into the folder, whose lock this run holds: an image an earlier run
// left whole is kept (unless --force), else the whole disc is read again; the exit status.
int RipDiscImage(const Arguments& args, const PlannedRip& rip, RipLog& log) {
  const Album& album = rip.disc.album;
  const std::string& name = album.tracks.front().fileName;
  if (const std::optional<std::string> text = files::ReadSmallFile(kRipLogName, kMostRipLogBytes); text && IsOwnRipLog(*text)) {
    Resumption earlier;
    std::vector<std::size_t> all(rip.chosen);
    const EarlierRip read = ReadEarlierRip(album, *text, RipLogText(log), args.plan.test, all);
    if (!read.ofThisDisc) earlier.otherDisc = read.disc;
    if (const int refused = RefuseAnotherDiscsRip(earlier, args); refused != exit_status::kComplete) return refused;
    if (!args.force && read.ofThisDisc && ImageStillWhole(album, *text, RipLogText(log), name, args.plan.test)) {
      std::printf("        image (%s) kept: ripped whole by an earlier run, its audio unchanged (--force rips it again)\n",
                  name.c_str());
      std::printf("%s\n", SourceText(album).c_str());
      std::printf("%zu of %zu audio tracks ripped completely\n", rip.chosen.size(), rip.chosen.size());
      return exit_status::kComplete;
    }
  }
  for (std::size_t i : rip.chosen) {
    TrackLog entry;
    entry.track = i;
    entry.inImage = true;
    log.tracks.push_back(std::move(entry));
  }
  log.image = ImageLog{ImageRange(album), {}};
  NoteTrackKinds(album, rip.chosen);
  const programs::EndingSignalWatch signals;
  if (!WriteImageLists(album, false)) return exit_status::kFault;
  WriteLog(log);
  const RipContext context{album,   rip.chosen, rip.sondrift, DriveForRuns(rip.disc.drive, album), rip.model,
                           signals, true,       rip.settings, {},           nullptr};
  Progress progress;
  int status = RipImage(context, log, progress);
  status = FinishRip(album, rip.chosen, Resumption{}, progress, log, status);
  if (const int signal = std::max(progress.passedOn, signals.Received()); signal != 0) EndBySignal(signal);
  return status;
}

}  // namespace

int RipDisc(const Arguments& args) {
  std::variant<PlannedRip, int> planned = PlanRip(args);
  if (const int* status = std::get_if<int>(&planned)) return *status;
  PlannedRip& rip = std::get<PlannedRip>(planned);
  const Album& album = rip.disc.album;
  RipLog log = StartingLog(album, rip.disc.drive, args.plan, rip.model, rip.settings.readOffset);
  log.settings.readOffsetSource = rip.readOffsetSource;
  platform::Result<AccurateRipLookup> lookup = LookUpAsAsked(args.accurateRipFile, args.fetchAccurateRip, log.ids);
  if (!lookup.ok()) return Fail(lookup.error(), exit_status::kSetting);
  log.lookup = &lookup.value();
  FindReadOffsetWhenUnset(rip, *lookup, log);
  platform::Result<CtdbLookup> ctdb = LookUpCtdbAsAsked(args.ctdbFile, args.fetchCtdb, album);
  if (!ctdb.ok()) return Fail(ctdb.error(), exit_status::kSetting);
  log.ctdb = &ctdb.value();
  // One run at a time in a folder, for the whole run.
  platform::Result<files::FolderLock> lock = files::FolderLock::Take(kLockName);
  if (const int claimed = ClaimFolder(lock, album, rip.model, rip.settings, rip.disc.drive);
      claimed != exit_status::kComplete)
    return claimed;
  // The runs share the lock: a child that outlives this process (killed) holds it until it ends.
  lock->ShareWithChildren();
  if (const int refused = RefuseOtherKindOfRip(args); refused != exit_status::kComplete) return refused;
  if (args.image) return RipDiscImage(args, rip, log);
  // Tracks an earlier run left complete stay as they are (--resume, the default).
  Resumption resumption = Resume(album, args, log, rip.chosen);
  if (const int refused = RefuseAnotherDiscsRip(resumption, args); refused != exit_status::kComplete) return refused;
  CheckKeptPressings(resumption, album, *log.lookup, RunsDisc(rip.settings, DriveForRuns(rip.disc.drive, album)));
  const std::vector<std::size_t> described = DescribedTracks(rip.chosen, resumption, log);
  LeaveOutKept(album, resumption, log, rip.chosen);

  NoteTrackKinds(album, rip.chosen);
  // From the first write on, SIGHUP, SIGTERM and SIGQUIT end the run only once the sheet, the
  // playlist and the log tell what is in the folder.
  const programs::EndingSignalWatch signals;
  // The sheet names every file first, so that an interrupted run's files are known as its own.
  Progress progress;
  if (!WriteListsSoFar(album, described, resumption, rip.chosen, progress)) return exit_status::kFault;
  WriteLog(log);

  const auto tellFolder = [&](const Progress& sofar) { WriteListsSoFar(album, described, resumption, rip.chosen, sofar); };
  // Each run opens the drive found, by its device node: one gone mid-rip is not another's disc.
  const RipContext context{album,   rip.chosen,          rip.sondrift, DriveForRuns(rip.disc.drive, album), rip.model,
                           signals, args.tracks.empty(), rip.settings, tellFolder, &resumption.earlier};
  int status = RipAll(context, log, progress);
  status = FinishRip(album, described, resumption, progress, log, status);
  if (const int signal = std::max(progress.passedOn, signals.Received()); signal != 0) EndBySignal(signal);
  return status;
}
