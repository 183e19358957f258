/*
 * Decides whether a rip may start in the current folder without overwriting a file that is not its
 * own. ClaimFolder checks the lock, has MayWriteOutputs look at what stands under the output
 * names, removes leftover temporaries and begins the drive model's log, stopping at the first step
 * that fails. An existing cue sheet bearing the program's mark is the evidence for track files:
 * only those it names may be replaced.
 */
#include "ripper/output_claims.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/exit_status.h"
#include "platform/files/output_files.h"
#include "platform/files/replacement.h"
#include "ripper/earlier_rip_wav.h"
#include "ripper/messages.h"
#include "ripper/playlists.h"
#include "ripper/rip_log.h"

namespace {

constexpr std::size_t kMostSheetBytes = 1 << 20;

// A file that gives no text within `most` bytes counts as not the program's own, so an unreadable
// one stops the run instead of being replaced.
bool IsOwnFile(const std::string& name, bool (*isOwn)(const std::string&), std::size_t most = kMostSheetBytes) {
  const std::optional<std::string> text = files::ReadSmallFile(name, most);
  return text && isOwn(*text);
}

// Every name the rip may write in the folder.
std::vector<std::string> OutputNames(const Album& album) {
  std::vector<std::string> names{kCueSheetName, kPlaylistName, kRipLogName};
  for (const AlbumTrack& track : album.tracks)
    if (track.audio) names.push_back(track.fileName);
  if (album.hidden) names.push_back(album.hidden->fileName);
  // A 32 kHz WAV kept beside an exact copy.
  for (const AlbumTrack& track : album.tracks)
    if (track.audio && track.keepWav && track.wavName != track.fileName) names.push_back(track.wavName);
  if (album.hidden && album.hidden->keepWav && album.hidden->wavName != album.hidden->fileName)
    names.push_back(album.hidden->wavName);
  return names;
}

}  // namespace

// The checks only read, so a refusal leaves the folder as it was. The sheet comes first because
// the track checks depend on the names in it.
platform::Status MayWriteOutputs(const Album& album) {
  using files::PathKind;
  std::vector<std::string> ownWavs;
  const PathKind sheetKind = files::KindAt(kCueSheetName);
  const std::optional<std::string> sheet = files::ReadSmallFile(kCueSheetName, kMostSheetBytes);
  const bool ownSheet = sheetKind == PathKind::kRegularFile && sheet && IsOwnCueSheet(*sheet);
  // Without an own sheet this list stays empty, and any track file already present is then
  // refused.
  if (ownSheet) ownWavs = FilesOfCueSheet(*sheet);

  auto refuse = [](const std::string& name, const char* why) -> platform::Status {
    return platform::Failure{name + ": " + why + "; nothing was written (move it away or rip in another folder)"};
  };
  if (sheetKind != PathKind::kAbsent && !ownSheet)
    return refuse(kCueSheetName, "exists and is not a sheet sondrift-disc wrote");
  const PathKind listKind = files::KindAt(kPlaylistName);
  if (listKind != PathKind::kAbsent && !(listKind == PathKind::kRegularFile && IsOwnFile(kPlaylistName, IsOwnPlaylist)))
    return refuse(kPlaylistName, "exists and is not a playlist sondrift-disc wrote");
  const PathKind logKind = files::KindAt(kRipLogName);
  if (logKind != PathKind::kAbsent && !(logKind == PathKind::kRegularFile && IsOwnFile(kRipLogName, IsOwnRipLog, kMostRipLogBytes)))
    return refuse(kRipLogName, "exists and is not a rip log sondrift-disc wrote");
  // The hidden track joins a copy of the list, so that its file passes the same checks as the
  // others.
  std::vector<AlbumTrack> tracks = album.tracks;
  if (album.hidden) tracks.push_back(*album.hidden);
  for (const AlbumTrack& track : tracks) {
    if (!track.audio) continue;
    // A 32 kHz WAV kept beside the sheet's exact copy is replaced only when it is sondrift's.
    if (track.keepWav && track.wavName != track.fileName && files::KindAt(track.wavName) != PathKind::kAbsent &&
        !ScanSondriftWav(track.wavName))
      return refuse(track.wavName, "exists and is not a 32 kHz WAV file sondrift wrote");
    const PathKind kind = files::KindAt(track.fileName);
    if (kind == PathKind::kAbsent) continue;
    if (kind != PathKind::kRegularFile) return refuse(track.fileName, "exists and is not a regular file");
    // The name must match the sheet's exactly; a regular file that merely looks like a track is
    // refused.
    if (std::find(ownWavs.begin(), ownWavs.end(), track.fileName) == ownWavs.end())
      return refuse(track.fileName, "exists and is not named in a tracks.cue that sondrift-disc wrote");
    // A run that does not rip the track whole puts its audio beside the file, over what is there.
    if (files::KindAt(PartialName(track.fileName)) != PathKind::kAbsent && !IsOwnPartial(track.fileName))
      return refuse(PartialName(track.fileName), "exists and is not a partial file a rip of this folder left");
  }
  return platform::Status::Ok();
}

// The lock stays the caller's, who must hold it for as long as the folder is written to. A failed
// lock is told in two ways: held by another run, or not obtainable at all.
int ClaimFolder(const platform::Result<files::FolderLock>& lock, const Album& album, const RipDriveModel& model,
                const platform::Settings& settings, const std::string& drive) {
  if (!lock.ok() && files::FolderLock::HeldByAnother(lock.error()))
    return Fail("this folder is being ripped by another sondrift-disc run (" + lock.error() + "); nothing was written",
                exit_status::kFault);
  if (!lock.ok()) return Fail(lock.error() + "; nothing was written", exit_status::kFault);
  if (const platform::Status free = MayWriteOutputs(album); !free.ok()) return Fail(free.error(), exit_status::kFault);
  // A run killed before it could move a file into place left it under its temporary name.
  files::RemoveLeftTemporaries(".", OutputNames(album));
  if (const platform::Status started = StartDriveModelLog(model, settings, drive); !started.ok())
    return Fail(started.error(), exit_status::kSetting);
  // Here kComplete means that the folder is claimed and the rip may begin, not that one has
  // finished.
  return exit_status::kComplete;
}
