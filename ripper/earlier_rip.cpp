#include "ripper/earlier_rip.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/files/output_files.h"
#include "ripper/disc_ids.h"
#include "ripper/earlier_rip_wav.h"
#include "ripper/playlists.h"
#include "ripper/track_files.h"
#include "ripper/yaml_text.h"

namespace {

// The value of the line "<prefix>key: value" in `text` (the text after the key), or nullopt.
std::optional<std::string> LineValue(const std::string& text, const std::string& prefix, const std::string& key) {
  const std::size_t at = text.find("\n" + prefix + key + ": ");
  if (at == std::string::npos) return std::nullopt;
  const std::size_t from = at + 1 + prefix.size() + key.size() + 2;
  return text.substr(from, text.find('\n', from) - from);
}

// The value of "key: value" in an entry's lines, or empty.
std::string Value(const std::string& entry, const std::string& key) {
  return LineValue("\n" + entry, "    ", key).value_or("");
}

// The log's disc: its lines from "disc:" up to its "tracks:".
std::optional<std::string> DiscSection(const std::string& log) {
  const std::size_t from = log.find("\ndisc:\n");
  const std::size_t to = from == std::string::npos ? from : log.find("\ntracks:\n", from);
  if (to == std::string::npos) return std::nullopt;
  return log.substr(from, to - from);
}

// The entries of the log's tracks list: each from its "  - number: " line to the next.
std::vector<std::string> Entries(const std::string& log) {
  std::vector<std::string> entries;
  const std::size_t list = log.find("\ntracks:\n");
  if (list == std::string::npos) return entries;
  const std::size_t end = log.find("\nverdict: ", list);
  std::size_t at = log.find("\n  - number: ", list);
  while (at != std::string::npos && at < end) {
    const std::size_t next = std::min(log.find("\n  - number: ", at + 1), end);
    entries.push_back(log.substr(at + 1, next - at));
    at = next == end ? std::string::npos : next;
  }
  return entries;
}

std::optional<std::uint32_t> Hex(const std::string& quoted) {
  if (quoted.size() != 10 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(quoted.c_str() + 1, &end, 16);
  if (end != quoted.c_str() + 9) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::optional<console::AccurateRipSums> Sums(const std::string& entry) {
  const std::optional<std::uint32_t> v1 = Hex(Value(entry, "AccurateRip v1"));
  const std::optional<std::uint32_t> v2 = Hex(Value(entry, "AccurateRip v2"));
  if (!v1 || !v2) return std::nullopt;
  return console::AccurateRipSums{*v1, *v2};
}

// The disc a log tells, for a person: its title (when it has one) and AccurateRip file name.
std::string DiscName(const std::string& disc) {
  const std::string title = LineValue(disc, "  ", "title").value_or("");
  std::string file = LineValue(disc, "  ", "AccurateRip file").value_or("");
  if (file.size() >= 2 && file.front() == '"') file = file.substr(1, file.size() - 2);
  return title.empty() || title == "\"\"" ? file : title + ", " + file;
}

// The album index of the track a log entry tells, when it is an audio track of the album under
// the same file name.
std::optional<std::size_t> TrackOfEntry(const Album& album, const std::string& entry) {
  const int number = std::atoi(entry.c_str() + 12);
  const std::string file = Value(entry, "file");
  if (album.hidden && number == 0 && file == YamlQuoted(album.hidden->fileName)) return kHiddenTrack;
  for (std::size_t i = 0; i < album.tracks.size(); ++i) {
    const AlbumTrack& track = album.tracks[i];
    if (number > 0 && track.number == number && track.audio && file == YamlQuoted(track.fileName)) return i;
  }
  return std::nullopt;
}

}  // namespace

EarlierRip ReadEarlierRip(const Album& album, const std::string& logText, const std::string& logNow,
                          bool needVerified, std::span<const std::size_t> rippedAgain) {
  EarlierRip earlier;
  const std::optional<std::string> disc = DiscSection(logText);
  earlier.disc = disc ? DiscName(*disc) : "a disc its log does not tell";
  earlier.ofThisDisc = disc && disc == DiscSection(logNow);
  if (!earlier.ofThisDisc) return earlier;
  // Audio read with another read offset is not what this run would read.
  const bool sameReading = LineValue(logText, "", "read offset") == LineValue(logNow, "", "read offset");
  for (const std::string& entry : Entries(logText)) {
    const std::optional<std::size_t> index = TrackOfEntry(album, entry);
    if (!index) continue;
    const std::string& fileName = TrackOf(album, *index).fileName;
    if (files::KindAt(fileName) != files::PathKind::kRegularFile) continue;
    const std::string status = Value(entry, "status");
    const bool verified = status.rfind("\"verified", 0) == 0;
    const bool ripped = (status == "\"complete\"" || verified) && (verified || !needVerified);
    EarlierTrack& track = earlier.tracks[*index];
    track = {entry, false, verified, Sums(entry), Hex(Value(entry, "CTDB CRC"))};
    if (std::find(rippedAgain.begin(), rippedAgain.end(), *index) != rippedAgain.end()) continue;
    if (!ripped || !sameReading) continue;
    track.good = KeptFilesMatch(TrackOf(album, *index), entry);
  }
  return earlier;
}

bool StillWhole(const EarlierTrack& track, const AlbumTrack& albumTrack) {
  const std::string status = Value(track.entry, "status");
  if (status != "\"complete\"" && status.rfind("\"verified", 0) != 0) return false;
  return KeptFilesMatch(albumTrack, track.entry);
}

std::string WithPartialBeside(const std::string& entry, const std::string& partial, const std::string& fileName) {
  std::string kept;
  for (std::size_t at = 0; at < entry.size();) {
    const std::size_t end = std::min(entry.find('\n', at), entry.size() - 1) + 1;
    const std::string line = entry.substr(at, end - at);
    if (!line.starts_with("    partial file: ") && !line.starts_with("    file kept: ")) kept += line;
    at = end;
  }
  return kept + "    partial file: " + YamlQuoted(partial) + "\n    file kept: " +
         YamlQuoted(fileName + " as it was before this read") + "\n";
}

std::string WithAccurateRipLine(const std::string& entry, const std::string& verdict) {
  const std::string key = "\n    AccurateRip: ";
  const std::size_t at = entry.find(key);
  if (at == std::string::npos) return entry;
  const std::size_t from = at + key.size();
  // The line may be the entry's last, with no line end after it (the end of a log cut short).
  const std::size_t end = entry.find('\n', from);
  return entry.substr(0, from) + YamlQuoted(verdict) + (end == std::string::npos ? "" : entry.substr(end));
}
