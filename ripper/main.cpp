// sondrift-disc: rips every audio track of a disc into TRACKnn.wav files in the current folder,
// one SONDRIFT run per track (two or more with --test), checks them against AccurateRip on
// request, and writes tracks.cue, tracks.m3u and the rip log tracks.log beside them.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/exit_status.h"
#include "platform/console/play_time.h"
#include "platform/disc/read_offset.h"
#include "platform/files/output_files.h"
#include "platform/files/replacement.h"
#include "platform/machine.h"
#include "platform/programs/child_process.h"
#include "ripper/accuraterip_lookup.h"
#include "ripper/album.h"
#include "ripper/arguments.h"
#include "ripper/disc_choice.h"
#include "ripper/output_claims.h"
#include "ripper/playlists.h"
#include "ripper/rip_log.h"
#include "ripper/track_rip.h"

namespace {

void Tell(const std::string& message) { std::fprintf(stderr, "sondrift-disc: %s\n", message.c_str()); }

int Fail(const std::string& message, int status) {
  Tell(message);
  return status;
}

bool WriteLists(const Album& album, const std::vector<std::size_t>& tracks) {
  platform::Status written = files::ReplaceFile(kCueSheetName, CueSheetText(album, tracks));
  if (written.ok()) written = files::ReplaceFile(kPlaylistName, PlaylistText(album, tracks));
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

std::string CrcText(const RipResult& read) {
  const std::optional<std::uint32_t> crc = TrackRip::CompareCrc(read);
  return crc ? HexId(*crc) : "none";
}

// Reads one track as the plan says, keeping what the log needs of every read.
TrackLog RipOne(const AlbumTrack& track, std::size_t index, std::size_t position, const std::string& sondrift,
                const std::string& drive, const RipLog& log) {
  TrackLog entry;
  entry.track = index;
  std::vector<std::optional<WavScan>> scans;
  const auto read = [&] {
    RipResult result = RipTrack(sondrift, drive, track, static_cast<int>(scans.size()) + 1);
    scans.push_back(ScanWav(track.fileName));
    return result;
  };
  const auto disagree = [&](const TrackRip& rip) {
    std::fprintf(stderr, "sondrift-disc: track %02d: read %zu (read CRC-32 %s) agrees with no read before it; "
                 "reading again\n", track.number, rip.reads.size(), CrcText(rip.Last()).c_str());
  };
  entry.rip = RipWithPlan(read, log.settings.plan, disagree);
  const TrackRip& rip = *entry.rip;
  if (scans.back()) entry.peak = scans.back()->peak;
  for (std::size_t k = 1; k < rip.reads.size(); ++k)
    if (scans[k - 1] && scans[k] && TrackRip::CompareCrc(rip.reads[k - 1]) != TrackRip::CompareCrc(rip.reads[k]))
      for (const SectorRange& range : DifferingSectors(*scans[k - 1], *scans[k], track.start))
        entry.disagreeing.push_back(range);
  entry.disagreeing = JoinRanges(std::move(entry.disagreeing));
  const std::optional<RunSummary>& summary = rip.Last().summary;
  if (rip.Good()) entry.verdict = CheckTrack(*log.lookup, position, summary ? summary->accurateRip : std::nullopt);
  return entry;
}

// Tells how a track ended beyond its summary line: a line on standard output when it was tested
// or checked, a line on standard error when it is not good.
void ReportTrack(const AlbumTrack& track, const TrackLog& entry, const RipLog& log) {
  const TrackRip& rip = *entry.rip;
  const bool checked = log.lookup->state != AccurateRipLookup::State::kNotAsked;
  if (log.settings.plan.test || checked) {
    std::printf("        %s; AccurateRip: %s\n", rip.Status().c_str(), DescribeVerdict(entry.verdict).c_str());
    std::fflush(stdout);
  }
  if (rip.outcome == TrackRip::Outcome::kUnverified)
    std::fprintf(stderr, "sondrift-disc: track %02d (%s) is unverified: %zu reads, no two agree; the last is kept\n",
                 track.number, track.fileName.c_str(), rip.reads.size());
  else if (!rip.Good())
    std::fprintf(stderr, "sondrift-disc: track %02d (%s) was not ripped completely: %s\n", track.number,
                 track.fileName.c_str(), rip.Last().detail.c_str());
}

// Rips the audio tracks in order, writing the log after each; returns the exit status.
int RipAll(const Album& album, const std::string& sondrift, const std::string& drive, RipLog& log,
           Progress& progress) {
  int status = exit_status::kComplete;
  std::size_t position = 0;
  for (const AlbumTrack& track : album.tracks) {
    if (!track.audio) {
      std::fprintf(stderr, "sondrift-disc: track %02d is a data track: skipped\n", track.number);
      continue;
    }
    const auto index = static_cast<std::size_t>(&track - album.tracks.data());
    ShowTrack(track, position + 1, log.tracks.size());
    TrackLog& entry = log.tracks[position];
    entry = RipOne(track, index, position++, sondrift, drive, log);
    ReportTrack(track, entry, log);
    WriteLog(log);
    const TrackRip& rip = *entry.rip;
    if (files::KindAt(track.fileName) == files::PathKind::kRegularFile) progress.attempted.push_back(index);
    progress.passedOn = rip.Last().passedOn;
    if (rip.Good() && !progress.passedOn) {
      ++progress.complete;
      continue;
    }
    if (progress.passedOn) return exit_status::kFault;
    if (rip.outcome == TrackRip::Outcome::kFailed || rip.outcome == TrackRip::Outcome::kUnverified) {
      status = exit_status::kFault;
      continue;
    }
    const RipEnding ending = rip.Last().ending;
    return ending == RipEnding::kSettings    ? exit_status::kSetting
           : ending == RipEnding::kCancelled ? exit_status::kCancelled
                                             : exit_status::kFault;
  }
  return status;
}

std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string Environment(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : otherwise;
}

// SONDRIFT_READ_OFFSET as the runs take it (ChooseDisc has refused a malformed one).
std::int32_t ReadOffset() {
  const char* text = std::getenv("SONDRIFT_READ_OFFSET");
  if (text == nullptr) return 0;
  const platform::Result<std::int32_t> offset = disc::ParseReadOffset(text);
  return offset.ok() ? *offset : 0;
}

std::vector<TocTrack> TocOf(const Album& album) {
  std::vector<TocTrack> toc;
  for (const AlbumTrack& track : album.tracks) toc.push_back({track.start, track.audio});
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
std::variant<RipSource, int> OpenAlbum(const std::string& path) {
  platform::Result<platform::OpenedDisc> choice = ChooseDisc(path);
  if (!choice.ok()) return Fail(choice.error(), exit_status::kSetting);
  if (!choice->disc)
    return Fail(std::string(path.empty() ? "SONDRIFT_DRIVE=none" : "none") + ": there is no CD-ROM drive to rip",
                exit_status::kFault);
  platform::Result<Album> album = ReadAlbum(*choice->disc);
  choice->disc.reset();
  if (!album.ok()) return Fail(album.error(), exit_status::kFault);
  return RipSource{std::move(album).value(), choice->driveSetting};
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments args = ParseArguments(argc, argv);
  if (args.exitNow) return *args.exitNow;
  ::unsetenv(platform::kDriveArgumentVariable);  // a disc comes from PATH or SONDRIFT_DRIVE only
  std::variant<RipSource, int> opened = OpenAlbum(args.path);
  if (const int* status = std::get_if<int>(&opened)) return *status;
  const RipSource& disc = std::get<RipSource>(opened);
  const Album& album = disc.album;
  const std::vector<std::size_t> audio = AudioTracks(album);
  if (audio.empty()) return Fail("the disc has no audio tracks", exit_status::kFault);

  const std::string sondrift = programs::ProgramBesideSelf("sondrift");
  if (sondrift.empty() || ::access(sondrift.c_str(), X_OK) != 0)
    return Fail("cannot find sondrift beside this program (" + sondrift + ")", exit_status::kFault);
  if (const platform::Status free = MayWriteOutputs(album); !free.ok()) return Fail(free.error(), exit_status::kFault);
  RipLog log;
  log.album = &album;
  log.ids = ComputeDiscIds(TocOf(album), album.leadOut);
  platform::Result<AccurateRipLookup> lookup = LookUp(args, log.ids);
  if (!lookup.ok()) return Fail(lookup.error(), exit_status::kSetting);
  log.lookup = &lookup.value();
  log.settings = {kVersion, Now(), disc.drive, Environment("SONDRIFT_DRIVE_MODEL", ""),
                  ReadOffset(), args.plan};
  for (std::size_t i : audio) log.tracks.push_back(TrackLog{i, std::nullopt, std::nullopt, {}, {}});
  // The sheet names every file first, so that an interrupted run's files are known as its own.
  if (!WriteLists(album, audio)) return exit_status::kFault;
  WriteLog(log);

  Progress progress;
  int status = RipAll(album, sondrift, disc.drive, log, progress);
  if (!WriteLists(album, progress.attempted) && status == exit_status::kComplete) status = exit_status::kFault;
  log.finished = true;
  if (!WriteLog(log) && status == exit_status::kComplete) status = exit_status::kFault;
  std::printf("%zu of %zu audio tracks ripped completely\n", progress.complete, audio.size());
  if (progress.passedOn) {
    // Ended as SONDRIFT ends on a hang-up or SIGTERM: by that signal, once the files are whole.
    std::fflush(stdout);
    std::signal(progress.passedOn, SIG_DFL);
    std::raise(progress.passedOn);
  }
  return status;
}
