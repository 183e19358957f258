#include "ripper/earlier_rip.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "platform/files/output_files.h"
#include "ripper/disc_ids.h"
#include "ripper/wav_scan.h"
#include "ripper/yaml_text.h"

namespace {

// The value of "key: value" in an entry's lines (the text after the key), or empty.
std::string Value(const std::string& entry, const std::string& key) {
  const std::size_t at = entry.find("\n    " + key + ": ");
  if (at == std::string::npos) return {};
  const std::size_t from = at + key.size() + 7;
  return entry.substr(from, entry.find('\n', from) - from);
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

}  // namespace

std::map<std::size_t, EarlierTrack> EarlierTracksOf(const Album& album, const std::string& logText,
                                                    const std::string& accurateRipFile, bool needVerified,
                                                    std::span<const std::size_t> rippedAgain) {
  std::map<std::size_t, EarlierTrack> kept;
  if (logText.find("\n  AccurateRip file: " + YamlQuoted(accurateRipFile) + "\n") == std::string::npos) return kept;
  for (const std::string& entry : Entries(logText)) {
    const std::string status = Value("\n" + entry, "status");
    const bool verified = status.rfind("\"verified", 0) == 0;
    const bool ripped = (status == "\"complete\"" || verified) && (verified || !needVerified);
    const int number = std::atoi(entry.c_str() + 12);
    for (std::size_t i = 0; i < album.tracks.size(); ++i) {
      const AlbumTrack& track = album.tracks[i];
      if (track.number != number || !track.audio || Value("\n" + entry, "file") != YamlQuoted(track.fileName)) continue;
      if (files::KindAt(track.fileName) != files::PathKind::kRegularFile) continue;
      if (std::find(rippedAgain.begin(), rippedAgain.end(), i) != rippedAgain.end()) {
        kept[i] = {entry, false, verified};
        continue;
      }
      const std::optional<WavScan> scan = ScanWav(track.fileName);
      const bool same = scan && Value("\n" + entry, "file CRC") == YamlQuoted(HexId(scan->dataCrc));
      kept[i] = {entry, ripped && same, verified};
    }
  }
  return kept;
}
