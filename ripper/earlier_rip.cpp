/*
 * Compares an earlier run's log with this run's and picks the tracks whose files can stay. The
 * disc sections are compared first, and a mismatch ends the work with no tracks. Otherwise an
 * entry is tied to an album track by number and file name, and its files are checked last. Entries
 * are carried as raw text, so StillWhole can repeat the check later and the two editing functions
 * can change single lines and leave the rest as written.
 */
#include "ripper/earlier_rip.h"

#include <algorithm>
#include <vector>

#include "platform/files/output_files.h"
#include "ripper/disc_ids.h"
#include "ripper/earlier_rip_wav.h"
#include "ripper/playlists.h"
#include "ripper/rip_log_fields.h"
#include "ripper/track_files.h"
#include "ripper/yaml_text.h"

namespace {

// The disc a log tells, for a person: its title (when it has one) and AccurateRip file name.
std::string DiscName(const std::string& disc) {
  const std::string title = LogLineValue(disc, "  ", "title").value_or("");
  std::string file = LogLineValue(disc, "  ", "AccurateRip file").value_or("");
  // The size check keeps a lone quote out, since size() - 2 would wrap around on it.
  if (file.size() >= 2 && file.front() == '"') file = file.substr(1, file.size() - 2);
  return title.empty() || title == "\"\"" ? file : title + ", " + file;
}

// The album index of the track a log entry tells, when it is an audio track of the album under
// the same file name.
std::optional<std::size_t> TrackOfEntry(const Album& album, const std::string& entry) {
  const int number = ListedNumber(entry);
  const std::string file = EntryValue(entry, "file");
  if (album.hidden && number == 0 && file == YamlQuoted(album.hidden->fileName)) return kHiddenTrack;
  for (std::size_t i = 0; i < album.tracks.size(); ++i) {
    const AlbumTrack& track = album.tracks[i];
    // Names are compared in their quoted form, as the log holds them. A track logged under another
    // file name finds no match, even when its number agrees.
    if (number > 0 && track.number == number && track.audio && file == YamlQuoted(track.fileName)) return i;
  }
  return std::nullopt;
}

}  // namespace

EarlierRip ReadEarlierRip(const Album& album, const std::string& logText, const std::string& logNow,
                          bool needVerified, std::span<const std::size_t> rippedAgain) {
  EarlierRip earlier;
  const std::optional<std::string> disc = LogDiscSection(logText);
  earlier.disc = disc ? DiscName(*disc) : "a disc its log does not tell";
  // Without the first test, two logs that both lack a disc section would compare equal as empty
  // optionals.
  earlier.ofThisDisc = disc && disc == LogDiscSection(logNow);
  if (!earlier.ofThisDisc) return earlier;
  // Audio read with another read offset is not what this run would read.
  const bool sameReading = LogLineValue(logText, "", "read offset") == LogLineValue(logNow, "", "read offset");
  for (const std::string& entry : LogTrackEntries(logText)) {
    const std::optional<std::size_t> index = TrackOfEntry(album, entry);
    if (!index) continue;
    const std::string& fileName = TrackOf(album, *index).fileName;
    if (files::KindAt(fileName) != files::PathKind::kRegularFile) continue;
    const std::string status = EntryValue(entry, "status");
    const bool verified = status.rfind("\"verified", 0) == 0;
    // A plain "complete" counts only when needVerified is false; a verified status counts either
    // way.
    const bool ripped = (status == "\"complete\"" || verified) && (verified || !needVerified);
    EarlierTrack& track = earlier.tracks[*index];
    // Stored before the checks below, so a track that fails them still has its entry and sums,
    // with good left false. A second entry for the same track replaces the first.
    track = {entry, false, verified, EntrySums(entry), QuotedHex(EntryValue(entry, "CTDB CRC"))};
    if (std::find(rippedAgain.begin(), rippedAgain.end(), *index) != rippedAgain.end()) continue;
    if (!ripped || !sameReading) continue;
    track.good = KeptFilesMatch(TrackOf(album, *index), entry);
  }
  return earlier;
}

// Asks less than ReadEarlierRip: neither read offset nor needVerified matters here, so a track
// that is not good there can still be whole.
bool StillWhole(const EarlierTrack& track, const AlbumTrack& albumTrack) {
  const std::string status = EntryValue(track.entry, "status");
  if (status != "\"complete\"" && status.rfind("\"verified", 0) != 0) return false;
  return KeptFilesMatch(albumTrack, track.entry);
}

std::string WithPartialBeside(const std::string& entry, const std::string& partial, const std::string& fileName) {
  std::string kept;
  for (std::size_t at = 0; at < entry.size();) {
    // For a last line without a line end, find gives npos and the minimum falls back to the last
    // character: in "a\nb" the second line runs from 2 to 3.
    const std::size_t end = std::min(entry.find('\n', at), entry.size() - 1) + 1;
    const std::string line = entry.substr(at, end - at);
    if (!line.starts_with("    partial file: ") && !line.starts_with("    file kept: ")) kept += line;
    at = end;
  }
  return kept + "    partial file: " + YamlQuoted(partial) + "\n    file kept: " +
         YamlQuoted(fileName + " as it was before this read") + "\n";
}

std::string WithAccurateRipLine(const std::string& entry, const std::string& verdict) {
  // The leading newline and indent tie the match to the start of a line, so the same words inside
  // a value are not taken.
  const std::string key = "\n    AccurateRip: ";
  const std::size_t at = entry.find(key);
  if (at == std::string::npos) return entry;
  const std::size_t from = at + key.size();
  // The line may be the entry's last, with no line end after it (the end of a log cut short).
  const std::size_t end = entry.find('\n', from);
  return entry.substr(0, from) + YamlQuoted(verdict) + (end == std::string::npos ? "" : entry.substr(end));
}
