/*
 * Replaces or removes the files that describe the rip, reporting a failure through Tell and a
 * false result. The sheet is handled before the playlist, and a failure there leaves the playlist
 * untouched.
 */
#include "ripper/folder_files.h"

#include "platform/files/output_files.h"
#include "platform/files/replacement.h"
#include "ripper/messages.h"
#include "ripper/playlists.h"

bool WriteLists(const Album& album, const std::vector<std::size_t>& tracks, const std::set<std::size_t>& incomplete) {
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

bool WriteLog(const RipLog& log) {
  // Kept for the life of the process and not reset by a later success, so repeated failures return
  // false silently.
  static bool told = false;
  const platform::Status written = files::ReplaceFile(kRipLogName, RipLogText(log));
  if (!written.ok() && !told) Tell(written.error());
  told = told || !written.ok();
  return written.ok();
}
