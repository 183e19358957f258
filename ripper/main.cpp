// sondrift-disc: rips every audio track of a disc into TRACKnn.wav files in the current folder,
// one SONDRIFT run per track, and writes tracks.cue and tracks.m3u beside them.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "platform/console/play_time.h"
#include "platform/files/output_files.h"
#include "platform/files/replacement.h"
#include "platform/machine.h"
#include "platform/programs/child_process.h"
#include "ripper/album.h"
#include "ripper/disc_choice.h"
#include "ripper/output_claims.h"
#include "ripper/playlists.h"
#include "ripper/track_choice.h"
#include "ripper/track_rip.h"
#include "ripper/disc_identity.h"
#include "ripper/drive_model_setting.h"
#include "ripper/hidden_track.h"
#include "ripper/disc_info.h"
#include "ripper/disc_progress.h"
#include "platform/files/folder_lock.h"

namespace {

const char kHelp[] =
    "usage: sondrift-disc [PATH] [TRACKS]\n"
    "       sondrift-disc --info [PATH]\n"
    "       sondrift-disc -h | --help | --version\n"
    "Rips every audio track of the disc into TRACK01.wav, TRACK02.wav, ... (32 kHz) in the\n"
    "current folder, running sondrift once per track, and writes tracks.cue (a CUE sheet of the\n"
    "files, with the disc's catalog number, CD-TEXT titles and performers, ISRCs) and tracks.m3u.\n"
    "PATH names the disc (a device or a disc image) as SONDRIFT_DRIVE does; the other SONDRIFT_\n"
    "settings apply to every run. Data tracks are skipped. Files of those names are replaced\n"
    "only when an earlier sondrift-disc run wrote them. TRACKS rips only the tracks it lists,\n"
    "such as 3 or 1,4-6; a word of digits, commas and dashes only is TRACKS, not PATH (give\n"
    "such a disc path as ./123). One run at a time rips in a folder. --info prints the disc's\n"
    "table of contents, catalog, CD-TEXT, ISRCs and IDs, and rips nothing.\n"
    "\n"
    "Exit status: 0 every audio track ripped completely; 1 a track failed (the others are still\n"
    "ripped) or the disc cannot be ripped; 2 a setting or argument that cannot be honoured;\n"
    "3 a run was cancelled.\n";

// Prints the help or the version: 0, or 1 with the reason when standard output takes none of it.
int Print(const char* text) {
  if (std::fputs(text, stdout) != EOF && std::fflush(stdout) == 0) return exit_status::kComplete;
  std::fprintf(stderr, "sondrift-disc: cannot write to standard output: %s\n", std::strerror(errno));
  return exit_status::kFault;
}

struct Arguments {
  std::string path;
  std::string tracks;  // the TRACKS word; empty: every track
  bool info = false;   // --info: tell what the disc holds, rip nothing
  std::optional<int> exitNow;
};

Arguments ParseArguments(int argc, char** argv) {
  Arguments a;
  bool optionsEnd = false;
  for (int i = 1; i < argc && !a.exitNow; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnd && arg == "--") {
      optionsEnd = true;
    } else if (!optionsEnd && (arg == "-h" || arg == "--help")) {
      a.exitNow = Print(kHelp);
    } else if (!optionsEnd && arg == "--version") {
      a.exitNow = Print("sondrift-disc 1.3 Beta\n");
    } else if (!optionsEnd && arg == "--info") {
      a.info = true;
    } else if (IsTrackListWord(arg) && a.tracks.empty() && (optionsEnd || arg[0] != '-')) {
      a.tracks = arg;
    } else if ((!optionsEnd && arg[0] == '-') || arg.empty() || !a.path.empty() || IsTrackListWord(arg)) {
      const char* what = IsTrackListWord(arg) ? "more than one list of tracks given"
                         : !a.path.empty()    ? "more than one disc given"
                         : arg.empty()        ? "an empty disc path"
                                              : "unknown option";
      std::fprintf(stderr, "sondrift-disc: %s: %s (sondrift-disc --help lists the usage)\n", what, arg.c_str());
      a.exitNow = exit_status::kSetting;
    } else {
      a.path = arg;
    }
  }
  if (!a.exitNow && a.info && !a.tracks.empty()) {
    std::fprintf(stderr, "sondrift-disc: --info takes no list of tracks: %s (sondrift-disc --help lists the usage)\n",
                 a.tracks.c_str());
    a.exitNow = exit_status::kSetting;
  }
  return a;
}

int Fail(const std::string& message, int status) {
  std::fprintf(stderr, "sondrift-disc: %s\n", message.c_str());
  return status;
}

bool WriteLists(const Album& album, const std::vector<std::size_t>& tracks, const std::set<std::size_t>& incomplete = {}) {
  platform::Status written = files::ReplaceFile(kCueSheetName, CueSheetText(album, tracks, incomplete));
  if (written.ok()) written = files::ReplaceFile(kPlaylistName, PlaylistText(album, tracks, incomplete));
  if (written.ok()) return true;
  Fail(written.error(), exit_status::kFault);
  return false;
}

std::vector<std::size_t> AudioTracks(const Album& album) {
  std::vector<std::size_t> audio;
  for (std::size_t i = 0; i < album.tracks.size(); ++i)
    if (album.tracks[i].audio) audio.push_back(i);
  return audio;
}

struct Progress {
  std::vector<std::size_t> attempted;  // every track whose file a run left
  std::set<std::size_t> incomplete;    // those of them not ripped completely
  std::size_t complete = 0;            // tracks ripped completely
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
};

// The note for each data track from album index `from` up to (not including) `to`.
void NoteDataTracks(const RipContext& rip, std::size_t from, std::size_t to) {
  if (!rip.allTracks) return;
  for (std::size_t i = from; i < to && i < rip.album.tracks.size(); ++i)
    if (!rip.album.tracks[i].audio)
      std::fprintf(stderr, "sondrift-disc: track %02d is a data track: skipped\n", rip.album.tracks[i].number);
}

// The disc's progress after a track: a line on standard output, and with SONDRIFT_PROGRESS=stderr
// a record on standard error.
void ShowDiscProgress(const DiscProgress& disc) {
  std::printf("        %s\n", disc.Line().c_str());
  std::fflush(stdout);
  if (const char* log = std::getenv("SONDRIFT_PROGRESS"); log && std::string(log) == "stderr")
    std::fprintf(stderr, "sondrift-disc: progress %s\n", disc.Record().c_str());
}

// Rips the chosen tracks in order; returns the exit status.
int RipAll(const RipContext& rip, Progress& progress) {
  const Album& album = rip.album;
  std::uint64_t sectors = 0;
  for (std::size_t index : rip.chosen) sectors += TrackOf(album, index).sectors;
  DiscProgress disc(rip.chosen.size(), sectors, 1);
  const auto began = std::chrono::steady_clock::now();
  int status = exit_status::kComplete;
  std::size_t done = 0, next = 0;
  for (std::size_t index : rip.chosen) {
    const AlbumTrack& track = TrackOf(album, index);
    if (index != kHiddenTrack) {
      NoteDataTracks(rip, next, index);
      next = index + 1;
    }
    if ((progress.passedOn = rip.signals.Received()) != 0) return exit_status::kFault;
    if (rip.signals.Interrupted()) {
      Fail("cancelled (Ctrl-C) before track " + std::string(track.number < 10 ? "0" : "") + std::to_string(track.number),
           exit_status::kCancelled);
      return exit_status::kCancelled;
    }
    // The drive must still hold the disc the sheet describes.
    if (const platform::Status same = DiscStillThere(album, rip.drive); !same.ok()) {
      Fail(same.error() + "; stopped before track " + (track.number < 10 ? "0" : "") + std::to_string(track.number),
           exit_status::kFault);
      return exit_status::kFault;
    }
    ShowTrack(track, ++done, rip.chosen.size());
    const RipResult result = RipTrack(rip.sondrift, rip.drive, DriveModelForTrack(rip.model, track.number), track);
    if (files::KindAt(track.fileName) == files::PathKind::kRegularFile) {
      progress.attempted.push_back(index);
      if (result.ending != RipEnding::kComplete) progress.incomplete.insert(index);
    }
    progress.passedOn = std::max(result.passedOn, rip.signals.Received());
    disc.ReadDone(track.sectors, true, std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    ShowDiscProgress(disc);
    // A run that reports its track complete has ripped it, though a signal came as it ended.
    if (result.ending == RipEnding::kComplete) ++progress.complete;
    else
      std::fprintf(stderr, "sondrift-disc: track %02d (%s) was not ripped completely: %s\n", track.number,
                   track.fileName.c_str(), result.detail.c_str());
    if (progress.passedOn) return exit_status::kFault;
    if (result.ending == RipEnding::kComplete) continue;
    if (result.ending == RipEnding::kFailed) {
      status = exit_status::kFault;
      continue;
    }
    return result.ending == RipEnding::kSettings    ? exit_status::kSetting
           : result.ending == RipEnding::kCancelled ? exit_status::kCancelled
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

}  // namespace

int main(int argc, char** argv) {
  const Arguments args = ParseArguments(argc, argv);
  if (args.exitNow) return *args.exitNow;

  ::unsetenv(platform::kDriveArgumentVariable);  // a disc comes from PATH or SONDRIFT_DRIVE only
  // Every setting is checked before anything is written.
  const platform::Result<RipDriveModel> model = CheckDriveModel();
  if (!model.ok()) return Fail(model.error(), exit_status::kSetting);
  platform::Result<platform::OpenedDisc> choice = ChooseDisc(args.path);
  if (!choice.ok()) return Fail(choice.error(), exit_status::kSetting);
  if (!choice->disc)
    return Fail(std::string(args.path.empty() ? "SONDRIFT_DRIVE=none" : "none") + ": there is no CD-ROM drive to rip",
                exit_status::kFault);
  const std::string drive = choice->driveSetting;
  platform::Result<Album> album = ReadAlbum(*choice->disc);
  if (album.ok()) FindHiddenTrack(*choice->disc, *album);
  choice->disc.reset();  // closed before the runs, each of which opens the disc itself
  if (!album.ok()) return Fail(album.error(), exit_status::kFault);
  if (args.info) return Print(DiscInfoText(*album, drive).c_str());
  if (AudioTracks(*album).empty()) return Fail("the disc has no audio tracks", exit_status::kFault);
  platform::Result<std::vector<std::size_t>> chosen = ChosenTracks(*album, args.tracks);
  if (!chosen.ok()) return Fail(chosen.error(), exit_status::kSetting);
  // The hidden track goes with track 1, before it.
  if (album->hidden && !chosen->empty() && chosen->front() == 0) chosen->insert(chosen->begin(), kHiddenTrack);

  const std::string sondrift = programs::ProgramBesideSelf("sondrift");
  if (sondrift.empty() || ::access(sondrift.c_str(), X_OK) != 0)
    return Fail("cannot find sondrift beside this program (" + sondrift + ")", exit_status::kFault);
  // One run at a time in a folder, for the whole run.
  const platform::Result<files::FolderLock> lock = files::FolderLock::Take(kLockName);
  if (!lock.ok())
    return Fail("this folder is being ripped by another sondrift-disc run (" + lock.error() + "); nothing was written",
                exit_status::kFault);
  if (const platform::Status free = MayWriteOutputs(*album); !free.ok()) return Fail(free.error(), exit_status::kFault);
  if (const platform::Status log = StartDriveModelLog(*model, drive); !log.ok())
    return Fail(log.error(), exit_status::kSetting);

  NoteTrackKinds(*album, *chosen);
  // From the first write on, SIGHUP and SIGTERM end the run only once the sheet and playlist
  // tell what is in the folder.
  const programs::EndingSignalWatch signals;
  // The sheet names every file first, so that an interrupted run's files are known as its own.
  if (!WriteLists(*album, *chosen)) return exit_status::kFault;

  Progress progress;
  int status = RipAll({*album, *chosen, sondrift, drive, *model, signals, args.tracks.empty()}, progress);
  if (!WriteLists(*album, progress.attempted, progress.incomplete) && status == exit_status::kComplete) status = exit_status::kFault;
  std::printf("%zu of %zu audio tracks ripped completely\n", progress.complete, chosen->size());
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
