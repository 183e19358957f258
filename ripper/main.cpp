// sondrift-disc: rips the audio tracks of a disc into TRACKnn.wav files in the current folder,
// one SONDRIFT run per track (two or more with --test), checks them against AccurateRip on
// request, and writes tracks.cue, tracks.m3u and the rip log tracks.log beside them.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "common/exit_status.h"
#include "common/setting_names.h"
#include "platform/console/play_time.h"
#include "platform/files/folder_lock.h"
#include "platform/files/output_files.h"
#include "platform/files/replacement.h"
#include "platform/machine.h"
#include "platform/programs/child_process.h"
#include "ripper/accuraterip_lookup.h"
#include "ripper/album.h"
#include "ripper/arguments.h"
#include "ripper/disc_choice.h"
#include "ripper/disc_identity.h"
#include "ripper/disc_info.h"
#include "ripper/disc_progress.h"
#include "ripper/drive_model_setting.h"
#include "ripper/earlier_rip.h"
#include "ripper/hidden_track.h"
#include "ripper/output_claims.h"
#include "ripper/playlists.h"
#include "ripper/rip_log.h"
#include "ripper/track_choice.h"
#include "ripper/track_outcome.h"

namespace {

void Tell(const std::string& message) { std::fprintf(stderr, "sondrift-disc: %s\n", message.c_str()); }

// Prints `text` on standard output: 0, or 1 with the reason when standard output takes none of it.
int Print(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) != EOF && std::fflush(stdout) == 0) return exit_status::kComplete;
  Tell(std::string("cannot write to standard output: ") + std::strerror(errno));
  return exit_status::kFault;
}

int Fail(const std::string& message, int status) {
  Tell(message);
  return status;
}

bool WriteLists(const Album& album, const std::vector<std::size_t>& tracks,
                const std::set<std::size_t>& incomplete = {}) {
  // A sheet of no file is none a reader takes: with no file to tell, sheet and playlist go.
  if (tracks.empty()) {
    platform::Status removed = files::RemoveRegularFile(kCueSheetName);
    if (removed.ok()) removed = files::RemoveRegularFile(kPlaylistName);
    if (!removed.ok()) Tell(removed.error());
    return removed.ok();
  }
  platform::Status written = files::ReplaceFile(kCueSheetName, CueSheetText(album, tracks, incomplete));
  if (written.ok()) written = files::ReplaceFile(kPlaylistName, PlaylistText(album, tracks, incomplete));
  if (written.ok()) return true;
  Tell(written.error());
  return false;
}

// Writes the log whole; a failure is told once, and the rip goes on.
bool WriteLog(const RipLog& log) {
  static bool told = false;
  const platform::Status written = files::ReplaceFile(kRipLogName, RipLogText(log));
  if (!written.ok() && !told) Tell(written.error());
  told = told || !written.ok();
  return written.ok();
}

std::vector<std::size_t> AudioTracks(const Album& album) {
  std::vector<std::size_t> audio;
  for (std::size_t i = 0; i < album.tracks.size(); ++i)
    if (album.tracks[i].audio) audio.push_back(i);
  return audio;
}

struct Progress {
  std::vector<std::size_t> attempted;  // every track whose file a run left
  std::set<std::size_t> incomplete;    // those of them not ripped completely (or not verified)
  std::size_t complete = 0;            // tracks ripped completely (and verified, when tested)
  int passedOn = 0;                    // SIGHUP or SIGTERM that stopped the rip
};

void ShowTrack(const AlbumTrack& track, std::size_t done, std::size_t total) {
  std::printf("[%zu/%zu] track %02d  %s  %s", done, total, track.number, console::PlayTime(track.sectors).c_str(),
              track.fileName.c_str());
  const std::string title = FieldText(track.text.title);
  std::printf(title.empty() ? "\n" : "  %s\n", title.c_str());
  std::fflush(stdout);
}

// What stays the same for every track of the rip.
struct RipContext {
  const Album& album;
  const std::vector<std::size_t>& chosen;  // indexes of the tracks to rip, in order
  std::string sondrift;
  std::string drive;                        // SONDRIFT_DRIVE for the runs
  RipDriveModel model;
  const programs::EndingSignalWatch& signals;
  bool allTracks;                           // no TRACKS list: data tracks are skipped with a note
  const platform::Settings& settings;       // as read once, the drive model left to the runs
};

// The note for each data track from album index `from` up to (not including) `to`.
void NoteDataTracks(const RipContext& rip, std::size_t from, std::size_t to) {
  if (!rip.allTracks) return;
  for (std::size_t i = from; i < to && i < rip.album.tracks.size(); ++i)
    if (!rip.album.tracks[i].audio)
      std::fprintf(stderr, "sondrift-disc: track %02d is a data track: skipped\n", rip.album.tracks[i].number);
}

std::string TwoDigits(int number) { return std::string(number < 10 ? "0" : "") + std::to_string(number); }

// Why the rip must stop before `track`: a signal, a Ctrl-C between runs, another disc; else 0.
int StopBefore(const RipContext& rip, const AlbumTrack& track, Progress& progress) {
  if ((progress.passedOn = rip.signals.Received()) != 0) return exit_status::kFault;
  if (rip.signals.Interrupted())
    return Fail("cancelled (Ctrl-C) before track " + TwoDigits(track.number), exit_status::kCancelled);
  // The drive must still hold the disc the sheet describes.
  if (const platform::Status same = DiscStillThere(rip.album, rip.settings, rip.drive); !same.ok())
    return Fail(same.error() + "; stopped before track " + TwoDigits(track.number), exit_status::kFault);
  return exit_status::kComplete;
}

// The disc's progress after a track: a line on standard output when a person watches it there (a
// terminal), and with SONDRIFT_PROGRESS=stderr a record on standard error.
void ShowDiscProgress(const DiscProgress& disc, terminal::ProgressLog log) {
  if (::isatty(STDOUT_FILENO)) {
    std::printf("        %s\n", disc.Line().c_str());
    std::fflush(stdout);
  }
  if (log == terminal::ProgressLog::Stderr)
    std::fprintf(stderr, "sondrift-disc: progress %s\n", disc.Record().c_str());
}

// The hidden track before track 1: one read (it has no AccurateRip sums and no log entry).
TrackRip RipHiddenTrack(const RipContext& rip, const AlbumTrack& track, const std::string& discProgress) {
  TrackRip hidden;
  hidden.reads.push_back(RipTrack(rip.sondrift, rip.drive, DriveModelForTrack(rip.model, 0), track, 1, discProgress));
  hidden.outcome = hidden.Last().ending == RipEnding::kComplete ? TrackRip::Outcome::kComplete
                   : hidden.Last().ending == RipEnding::kFailed ? TrackRip::Outcome::kFailed
                                                                 : TrackRip::Outcome::kStopped;
  if (!hidden.Good())
    std::fprintf(stderr, "sondrift-disc: track 00 (%s) was not ripped completely: %s\n", track.fileName.c_str(),
                 hidden.Last().detail.c_str());
  return hidden;
}

// Rips the chosen tracks in order, writing the log after each; returns the exit status.
int RipAll(const RipContext& rip, RipLog& log, Progress& progress) {
  const Album& album = rip.album;
  std::uint64_t sectors = 0;
  for (std::size_t index : rip.chosen) sectors += TrackOf(album, index).sectors;
  DiscProgress disc(rip.chosen.size(), sectors, log.settings.plan.test ? 2 : 1);
  const auto began = std::chrono::steady_clock::now();
  int status = exit_status::kComplete;
  std::size_t shown = 0, next = 0;
  for (std::size_t index : rip.chosen) {
    const AlbumTrack& track = TrackOf(album, index);
    if (index != kHiddenTrack) {
      NoteDataTracks(rip, next, index);
      next = index + 1;
    }
    if (const int stop = StopBefore(rip, track, progress); stop != exit_status::kComplete) return stop;
    ShowTrack(track, ++shown, rip.chosen.size());
    TrackRip result;
    const auto discSetting = [&](int pass) {
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      return disc.Setting(track.sectors, static_cast<std::uint64_t>(pass - 1) * track.sectors, elapsed);
    };
    if (index == kHiddenTrack) {
      result = RipHiddenTrack(rip, track, discSetting(1));
    } else {
      const TrackRunner runner{rip.sondrift, rip.drive, DriveModelForTrack(rip.model, track.number), discSetting};
      TrackLog& entry = *std::find_if(log.tracks.begin(), log.tracks.end(), [&](const TrackLog& e) { return e.track == index; });
      entry = RipOneTrack(runner, log, index);
      ReportTrack(track, entry, log);
      WriteLog(log);
      result = *entry.rip;
    }
    if (files::KindAt(track.fileName) == files::PathKind::kRegularFile) {
      progress.attempted.push_back(index);
      if (!result.Good()) progress.incomplete.insert(index);
    }
    progress.passedOn = std::max(result.Last().passedOn, rip.signals.Received());
    for (std::size_t k = 0; k < result.reads.size(); ++k)
      disc.ReadDone(track.sectors, k + 1 == result.reads.size(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    ShowDiscProgress(disc, rip.settings.progress);
    if (result.Good()) ++progress.complete;
    if (progress.passedOn) return exit_status::kFault;
    if (result.Good()) continue;
    if (result.outcome == TrackRip::Outcome::kFailed || result.outcome == TrackRip::Outcome::kUnverified) {
      status = exit_status::kFault;
      continue;
    }
    const RipEnding ending = result.Last().ending;
    return ending == RipEnding::kSettings    ? exit_status::kSetting
           : ending == RipEnding::kCancelled ? exit_status::kCancelled
                                             : exit_status::kFault;
  }
  NoteDataTracks(rip, next, album.tracks.size());
  return status;
}

// The album's tracks to rip: the audio tracks TRACKS lists, or all of them.
platform::Result<std::vector<std::size_t>> ChosenTracks(const Album& album, const std::string& tracks) {
  std::vector<std::size_t> audio = AudioTracks(album);
  if (tracks.empty()) return audio;
  const platform::Result<std::set<int>> listed = ParseTrackList(tracks);
  if (!listed.ok()) return listed.failure();
  if (const platform::Status has = CheckTrackChoice(album, *listed); !has.ok()) return has.failure();
  std::erase_if(audio, [&](std::size_t i) { return !listed->contains(album.tracks[i].number); });
  return audio;
}

// What the sheet cannot show by itself, told on standard error: a hidden track, pre-emphasis.
void NoteTrackKinds(const Album& album, const std::vector<std::size_t>& chosen) {
  for (std::size_t i : chosen) {
    const AlbumTrack& track = TrackOf(album, i);
    if (i == kHiddenTrack)
      std::fprintf(stderr, "sondrift-disc: track 01 hides %u sectors of audio before it (its pregap): ripped as %s, "
                   "the sheet's pregap of track 1\n", track.sectors, track.fileName.c_str());
    else if (track.control & 0x01)
      std::fprintf(stderr, "sondrift-disc: track %02d has pre-emphasis: its audio is kept as on the disc, not "
                   "de-emphasised (FLAGS PRE in the sheet)\n", track.number);
  }
}

constexpr char kLockName[] = ".sondrift-disc.lock";

std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// The table of contents the disc IDs are computed from (a hidden track before track 1 is none).
std::vector<TocTrack> TocOf(const Album& album) {
  std::vector<TocTrack> toc;
  for (const AlbumTrack& track : album.tracks)
    if (track.number > 0) toc.push_back({track.start, track.audio});
  return toc;
}

// The AccurateRip response the arguments ask for; a file that cannot be used stops the rip.
platform::Result<AccurateRipLookup> LookUp(const Arguments& args, const DiscIds& ids) {
  if (!args.accurateRipFile.empty()) return ReadAccurateRipFile(args.accurateRipFile, ids);
  if (!args.fetchAccurateRip) return AccurateRipLookup{};
  FetchedLookup fetched = FetchAccurateRip(AccurateRipBase(), ids);
  if (!fetched.note.empty()) Tell(fetched.note);
  return std::move(fetched.lookup);
}

struct RipSource {
  Album album;
  std::string drive;  // the SONDRIFT_DRIVE value for the runs
};

// The disc to rip and its album, or the exit status. The disc is closed before the runs, each of
// which opens it itself.
std::variant<RipSource, int> OpenAlbum(const platform::Settings& settings, const std::string& path) {
  platform::Result<platform::OpenedDisc> choice = ChooseDisc(settings, path);
  if (!choice.ok()) return Fail(choice.error(), exit_status::kSetting);
  if (!choice->disc)
    return Fail((path.empty() ? std::string(setting_name::kDrive) + "=none" : "none") + ": there is no CD-ROM drive to rip",
                exit_status::kFault);
  platform::Result<Album> album = ReadAlbum(*choice->disc);
  if (album.ok()) FindHiddenTrack(*choice->disc, *album);
  choice->disc.reset();
  if (!album.ok()) return Fail(album.error(), exit_status::kFault);
  return RipSource{std::move(album).value(), choice->driveSetting};
}

// The log of a rip that is about to begin, without its tracks yet.
RipLog StartingLog(const Album& album, const std::string& drive, const Arguments& args, const RipDriveModel& model,
                   std::int32_t readOffset) {
  RipLog log;
  log.album = &album;
  log.ids = ComputeDiscIds(TocOf(album), album.leadOut);
  log.settings = {kVersion, Now(), drive, model.description, readOffset, args.plan};
  return log;
}

// The folder for this run: its lock, no file in the way, the drive model's log begun; else the
// exit status, told.
int ClaimFolder(const platform::Result<files::FolderLock>& lock, const Album& album, const RipDriveModel& model,
                const platform::Settings& settings, const std::string& drive) {
  if (!lock.ok())
    return Fail("this folder is being ripped by another sondrift-disc run (" + lock.error() + "); nothing was written",
                exit_status::kFault);
  if (const platform::Status free = MayWriteOutputs(album); !free.ok()) return Fail(free.error(), exit_status::kFault);
  if (const platform::Status started = StartDriveModelLog(model, settings, drive); !started.ok())
    return Fail(started.error(), exit_status::kSetting);
  return exit_status::kComplete;
}

// What this run does with the tracks earlier runs of this disc left in the folder: it keeps those
// ripped well that it need not rip (--force rips the chosen ones again), and goes on describing
// the others it does not rip, as incomplete, so that their files stay known as its own.
struct Resumption {
  std::map<std::size_t, EarlierTrack> earlier;
  std::set<std::size_t> kept;
  std::set<std::size_t> leftover;
};

Resumption Resume(const Album& album, const Arguments& args, const RipLog& log, const std::vector<std::size_t>& chosen) {
  Resumption resumption;
  const std::optional<std::string> text = files::ReadSmallFile(kRipLogName, 16 << 20);
  if (!text || !IsOwnRipLog(*text)) return resumption;
  resumption.earlier = EarlierTracksOf(album, *text, AccurateRipFileName(log.ids), args.plan.test,
                                       args.force ? std::span<const std::size_t>(chosen) : std::span<const std::size_t>());
  for (const auto& [index, track] : resumption.earlier) {
    const bool isChosen = std::find(chosen.begin(), chosen.end(), index) != chosen.end();
    if (track.good && !(args.force && isChosen)) resumption.kept.insert(index);
    else if (!isChosen) resumption.leftover.insert(index);
  }
  return resumption;
}

// The tracks the sheet, playlist and log describe: those chosen, kept and left over, in disc
// order (the hidden track first); the log's entries for them, the earlier ones as they were.
std::vector<std::size_t> DescribedTracks(const std::vector<std::size_t>& chosen, const Resumption& resumption,
                                         RipLog& log) {
  std::set<std::size_t> all(chosen.begin(), chosen.end());
  all.insert(resumption.kept.begin(), resumption.kept.end());
  all.insert(resumption.leftover.begin(), resumption.leftover.end());
  std::vector<std::size_t> described;
  if (all.erase(kHiddenTrack)) described.push_back(kHiddenTrack);
  described.insert(described.end(), all.begin(), all.end());
  for (std::size_t i : described) {
    if (i == kHiddenTrack) continue;
    TrackLog entry{i, std::nullopt, std::nullopt, {}, {}, std::nullopt};
    if (resumption.kept.contains(i) || resumption.leftover.contains(i)) {
      entry.earlier = resumption.earlier.at(i).entry;
      entry.earlierGood = resumption.kept.contains(i);
    }
    log.tracks.push_back(std::move(entry));
  }
  return described;
}

// Tells the chosen tracks that are kept, and leaves them out of those to rip.
void LeaveOutKept(const Album& album, const Resumption& resumption, std::vector<std::size_t>& chosen) {
  for (std::size_t index : chosen)
    if (resumption.kept.contains(index))
      std::printf("        track %02d (%s) kept: %s by an earlier run, its file unchanged (--force rips it again)\n",
                  album.tracks[index].number, album.tracks[index].fileName.c_str(),
                  resumption.earlier.at(index).verified ? "verified" : "ripped completely");
  std::erase_if(chosen, [&](std::size_t i) { return resumption.kept.contains(i); });
}

// The sheet and playlist at the end: the files this run left and those of earlier runs, in disc
// order, the incomplete ones marked.
bool WriteFinalLists(const Album& album, const std::vector<std::size_t>& described, const Resumption& resumption,
                     const Progress& progress) {
  std::vector<std::size_t> listed;
  std::set<std::size_t> incomplete = progress.incomplete;
  incomplete.insert(resumption.leftover.begin(), resumption.leftover.end());
  for (std::size_t i : described)
    if (resumption.kept.contains(i) || resumption.leftover.contains(i) ||
        std::find(progress.attempted.begin(), progress.attempted.end(), i) != progress.attempted.end())
      listed.push_back(i);
  return WriteLists(album, listed, incomplete);
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments args = ParseArguments(argc, argv);
  if (args.exitNow) return *args.exitNow;
  ::unsetenv(setting_name::kDriveArgument);  // a disc comes from PATH or SONDRIFT_DRIVE only
  // Every setting is checked before anything is written. The drive model and its read pass are
  // the runs' to read; this program checks the model and takes its description as set.
  const platform::Result<platform::Settings> settings =
      platform::SettingsFromEnvironment(platform::DriveModelSetting::kLeftToRuns);
  if (!settings.ok()) return Fail(settings.error(), exit_status::kSetting);
  const platform::Result<RipDriveModel> model = CheckDriveModel(*settings);
  if (!model.ok()) return Fail(model.error(), exit_status::kSetting);
  std::variant<RipSource, int> opened = OpenAlbum(*settings, args.path);
  if (const int* status = std::get_if<int>(&opened)) return *status;
  const RipSource& disc = std::get<RipSource>(opened);
  const Album& album = disc.album;
  if (args.info) return Print(DiscInfoText(album, disc.drive));
  if (AudioTracks(album).empty()) return Fail("the disc has no audio tracks", exit_status::kFault);
  platform::Result<std::vector<std::size_t>> chosen = ChosenTracks(album, args.tracks);
  if (!chosen.ok()) return Fail(chosen.error(), exit_status::kSetting);
  // The hidden track goes with track 1, before it.
  if (album.hidden && !chosen->empty() && chosen->front() == 0) chosen->insert(chosen->begin(), kHiddenTrack);

  const std::string sondrift = programs::ProgramBesideSelf("sondrift");
  if (sondrift.empty() || ::access(sondrift.c_str(), X_OK) != 0)
    return Fail("cannot find sondrift beside this program (" + sondrift + ")", exit_status::kFault);
  RipLog log = StartingLog(album, disc.drive, args, *model, settings->readOffset);
  platform::Result<AccurateRipLookup> lookup = LookUp(args, log.ids);
  if (!lookup.ok()) return Fail(lookup.error(), exit_status::kSetting);
  log.lookup = &lookup.value();
  // One run at a time in a folder, for the whole run.
  platform::Result<files::FolderLock> lock = files::FolderLock::Take(kLockName);
  if (const int claimed = ClaimFolder(lock, album, *model, *settings, disc.drive); claimed != exit_status::kComplete) return claimed;
  // Tracks an earlier run left complete stay as they are (--resume, the default).
  const Resumption resumption = Resume(album, args, log, *chosen);
  const std::vector<std::size_t> described = DescribedTracks(*chosen, resumption, log);
  LeaveOutKept(album, resumption, *chosen);

  NoteTrackKinds(album, *chosen);
  // From the first write on, SIGHUP and SIGTERM end the run only once the sheet, the playlist and
  // the log tell what is in the folder.
  const programs::EndingSignalWatch signals;
  // The sheet names every file first, so that an interrupted run's files are known as its own.
  if (!WriteLists(album, described, resumption.leftover)) return exit_status::kFault;
  WriteLog(log);

  Progress progress;
  int status = RipAll({album, *chosen, sondrift, disc.drive, *model, signals, args.tracks.empty(), *settings}, log, progress);
  if (!WriteFinalLists(album, described, resumption, progress) && status == exit_status::kComplete)
    status = exit_status::kFault;
  log.finished = true;
  if (!WriteLog(log) && status == exit_status::kComplete) status = exit_status::kFault;
  std::printf("%zu of %zu audio tracks ripped completely\n", progress.complete + resumption.kept.size(),
              described.size());
  if (const int signal = std::max(progress.passedOn, signals.Received()); signal != 0) {
    // Ended as SONDRIFT ends on a hang-up or SIGTERM: by that signal, once the files are whole.
    std::fflush(stdout);
    std::signal(signal, SIG_DFL);
    // The lock goes with the process; its file is removed first.
    ::unlink(kLockName);
    std::raise(signal);
  }
  return status;
}
