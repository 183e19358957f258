#include "ripper/rip_loop.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

#include "common/exit_status.h"
#include "platform/files/output_files.h"
#include "ripper/disc_identity.h"
#include "ripper/disc_progress.h"
#include "ripper/earlier_rip_wav.h"
#include "ripper/folder_files.h"
#include "ripper/messages.h"
#include "ripper/playlists.h"
#include "ripper/pressing_check.h"
#include "ripper/rip_report.h"
#include "ripper/track_outcome.h"
#include "ripper/track_tags.h"

namespace {

using DiscSetting = std::function<std::string(int pass)>;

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

TrackLog& EntryOf(RipLog& log, std::size_t index) {
  return *std::find_if(log.tracks.begin(), log.tracks.end(), [&](const TrackLog& e) { return e.track == index; });
}

// After a rip that left its audio beside the track's file: when the file is still the whole
// track the folder's log told, the entry stays that one, naming the partial beside it, and the
// track counts as whole (its sums, not the partial's, are the file's).
void KeepEarlierBeside(const RipContext& rip, const AlbumTrack& track, std::size_t index, TrackLog& entry) {
  const std::optional<console::RunRecord>& last = entry.rip->Last().summary;
  if (!rip.earlier || !last || last->partial.empty()) return;
  const auto earlier = rip.earlier->find(index);
  if (earlier == rip.earlier->end() || !StillWhole(earlier->second, track)) return;
  entry.earlier = WithPartialBeside(earlier->second.entry, last->partial, track.fileName);
  entry.earlierGood = true;
  entry.earlierVerified = earlier->second.verified;
  entry.earlierCtdbCrc = earlier->second.ctdbCrc;
  entry.verdict = {};
  entry.disagreeing.clear();
}

// A file of the track read back, when its last run left it at its name (`left`, of the run's
// record); a file that does not read is told, and not described.
std::optional<files::AudioFileFacts> FileAsLeft(const std::string& name, bool left) {
  if (!left) return std::nullopt;
  platform::Result<files::AudioFileFacts> facts = files::ScanAudioFile(name);
  if (!facts.ok()) {
    Tell(facts.error());
    return std::nullopt;
  }
  return std::move(facts).value();
}

// The track's exact copy read back, when its last run left it at the track's name.
std::optional<files::AudioFileFacts> CopyAsLeft(const RipLog& log, const TrackLog& entry) {
  const AlbumTrack& track = TrackOf(*log.album, entry.track);
  const std::optional<console::RunRecord>& last = entry.rip ? entry.rip->Last().summary : std::nullopt;
  return FileAsLeft(track.copyName, !track.copyName.empty() && last && last->copyAudio && last->copyPartial.empty());
}

// The track's kept 32 kHz WAV read back, when its last run left it at its name.
std::optional<files::AudioFileFacts> WavAsLeft(const RipLog& log, const TrackLog& entry) {
  const AlbumTrack& track = TrackOf(*log.album, entry.track);
  const std::optional<console::RunRecord>& last = entry.rip ? entry.rip->Last().summary : std::nullopt;
  return FileAsLeft(track.wavName, track.keepWav && last && last->audio && last->partial.empty());
}

// Rips album track `index` (the hidden track too, as track 00), whose entry of the log takes the
// rip and is told and written at once.
TrackRip RipChosenTrack(const RipContext& rip, RipLog& log, std::size_t index, const DiscSetting& discSetting) {
  const AlbumTrack& track = TrackOf(rip.album, index);
  const TrackRunner runner{rip.sondrift, rip.drive, DriveModelForTrack(rip.model, track.number), discSetting, {}};
  TrackLog& entry = EntryOf(log, index);
  entry = RipOneTrack(runner, log, index);
  LookForPressing(rip, log, entry);
  TagTrackCopy(log, entry);
  entry.copyFacts = CopyAsLeft(log, entry);
  entry.wavFacts = WavAsLeft(log, entry);
  ReportTrack(track, entry, log);
  KeepEarlierBeside(rip, track, index, entry);
  WriteLog(log);
  return *entry.rip;
}

// Counts the rip of album track `index` in the progress.
// `keptWhole`: the rip left its audio beside a file still whole.
void CountTrack(const RipContext& rip, std::size_t index, const TrackRip& result, bool keptWhole, Progress& progress) {
  // The track is whole at its name now: an earlier partial of it tells nothing more.
  if (result.Good()) RemoveOwnPartial(TrackOf(rip.album, index).fileName);
  if (files::KindAt(TrackOf(rip.album, index).fileName) == files::PathKind::kRegularFile) {
    progress.attempted.push_back(index);
    if (!result.Good() && !keptWhole) progress.incomplete.insert(index);
  }
  progress.passedOn = std::max(result.Last().passedOn, rip.signals.Received());
  if (result.Good()) ++progress.complete;
}

// The exit status the rip stops with after a track's `result`, or none when it goes on (after a
// failed, unverified or damaged track, with `status` a fault).
std::optional<int> StopAfter(const TrackRip& result, const Progress& progress, int& status) {
  if (progress.passedOn) return exit_status::kFault;
  if (result.Good()) return std::nullopt;
  if (result.outcome == TrackRip::Outcome::kFailed || result.outcome == TrackRip::Outcome::kUnverified ||
      result.outcome == TrackRip::Outcome::kDamaged) {
    status = exit_status::kFault;
    return std::nullopt;
  }
  const RipEnding ending = result.Last().ending;
  return ending == RipEnding::kSettings    ? exit_status::kSetting
         : ending == RipEnding::kCancelled ? exit_status::kCancelled
                                           : exit_status::kFault;
}

}  // namespace

void LookForPressing(const RipContext& rip, const RipLog& log, TrackLog& entry) {
  if (entry.verdict.kind != AccurateRipVerdict::Kind::kNotAccurate) return;
  const std::optional<console::RunRecord>& last = entry.rip->Last().summary;
  if (!last || !last->accurateRip) return;
  std::vector<std::int32_t> otherTracksAt;
  for (const TrackLog& other : log.tracks)
    if (other.verdict.kind == AccurateRipVerdict::Kind::kAccurate && other.verdict.pressing != 0)
      otherTracksAt.push_back(other.verdict.pressing);
  entry.verdict = CheckPressing(RunsDisc(rip.settings, rip.drive), rip.album, entry.track, *log.lookup,
                                *last->accurateRip, entry.verdict, otherTracksAt);
}

int RipAll(const RipContext& rip, RipLog& log, Progress& progress) {
  const Album& album = rip.album;
  std::uint64_t sectors = 0;
  for (std::size_t index : rip.chosen) sectors += TrackOf(album, index).sectors;
  DiscProgress disc(rip.chosen.size(), sectors, log.settings.plan.test ? 2 : 1);
  const auto began = std::chrono::steady_clock::now();
  const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(); };
  int status = exit_status::kComplete;
  std::size_t shown = 0, next = 0;
  for (std::size_t index : rip.chosen) {
    const AlbumTrack& track = TrackOf(album, index);
    if (index != kHiddenTrack) {
      if (rip.allTracks) NoteDataTracks(album, next, index);
      next = index + 1;
    }
    if (const int stop = StopBefore(rip, track, progress); stop != exit_status::kComplete) return stop;
    ShowTrack(track, ++shown, rip.chosen.size());
    const DiscSetting discSetting = [&](int pass) {
      return disc.Setting(track.sectors, static_cast<std::uint64_t>(pass - 1) * track.sectors, elapsed());
    };
    const TrackRip result = RipChosenTrack(rip, log, index, discSetting);
    CountTrack(rip, index, result, EntryOf(log, index).earlierGood, progress);
    if (rip.tellFolder) rip.tellFolder(progress);
    for (std::size_t k = 0; k < result.reads.size(); ++k) disc.ReadDone(track.sectors, k + 1 == result.reads.size(), elapsed());
    const std::optional<int> stop = StopAfter(result, progress, status);
    if (stop) disc.Stopped();
    ShowDiscProgress(disc, rip.settings.progress);
    if (stop) return *stop;
  }
  if (rip.allTracks) NoteDataTracks(album, next, album.tracks.size());
  return status;
}
