#include "ripper/ctdb_check.h"

#include <vector>

#include "platform/ctdb.h"
#include "ripper/ctdb_crc.h"
#include "ripper/ctdb_ids.h"
#include "ripper/disc_ids.h"
#include "ripper/playlists.h"
#include "ripper/yaml_text.h"

namespace {

bool Answered(const RipLog& log) { return log.ctdb != nullptr && log.ctdb->response.has_value(); }

// The CRC of the track's last read, when the run read it whole.
std::optional<std::uint32_t> TrackCrc(const TrackLog& entry) {
  if (!entry.rip || !entry.rip->Good() || !entry.rip->Last().summary) return std::nullopt;
  return entry.rip->Last().summary->ctdbCrc;
}

}  // namespace

CtdbCheck CheckWithCtdb(const RipLog& log) {
  CtdbCheck check;
  std::vector<const TrackLog*> audio;  // the disc's audio tracks, the hidden track left out
  for (const TrackLog& entry : log.tracks)
    if (entry.track != kHiddenTrack) audio.push_back(&entry);
  std::uint64_t discSamples = 0;
  for (const TrackLog* entry : audio) discSamples += TrackOf(*log.album, entry->track).sectors * 588ull;
  std::vector<std::optional<std::uint32_t>> crcs;
  std::vector<CtdbTrackPart> parts;
  bool whole = !audio.empty();
  for (std::size_t i = 0; i < audio.size(); ++i) {
    const std::optional<std::uint32_t> crc = TrackCrc(*audio[i]);
    crcs.push_back(crc);
    if (!crc) {
      whole = false;
      continue;
    }
    check.trackCrc[audio[i]->track] = *crc;
    const std::uint64_t samples = TrackOf(*log.album, audio[i]->track).sectors * 588ull;
    parts.push_back({*crc, platform::CtdbWindowOf(samples, i == 0, i + 1 == audio.size(), discSamples).Samples()});
  }
  if (whole) check.discCrc = CtdbDiscCrc(parts);
  if (!Answered(log)) return check;
  const CtdbVerdict verdict = JudgeByCtdb(*log.ctdb->response, check.discCrc, crcs);
  check.discConfidence = verdict.discConfidence;
  for (std::size_t i = 0; i < audio.size(); ++i)
    if (crcs[i]) check.trackConfidence[audio[i]->track] = verdict.trackConfidence[i];
  return check;
}

bool CtdbConfirms(const RipLog& log, const TrackLog& entry) {
  if (!Answered(log) || entry.track == kHiddenTrack) return false;
  const CtdbCheck check = CheckWithCtdb(log);
  const auto found = check.trackConfidence.find(entry.track);
  return found != check.trackConfidence.end() && found->second > 0;
}

void WriteCtdb(std::ostream& out, const RipLog& log) {
  if (log.ctdb == nullptr || log.ctdb->source.empty()) return;
  const CtdbCheck check = CheckWithCtdb(log);
  out << "CTDB:\n  TOC ID: " << YamlQuoted(CtdbTocId(*log.album)) << "\n  answer: " << YamlQuoted(log.ctdb->source)
      << "\n  entries: " << (Answered(log) ? std::to_string(log.ctdb->response->entries.size()) : "null")
      << "\n  disc CRC: " << (check.discCrc ? YamlQuoted(HexId(*check.discCrc)) : "null")
      << "\n  disc confidence: " << check.discConfidence << "\n  tracks:";
  if (check.trackCrc.empty()) out << " []";
  for (const auto& [index, crc] : check.trackCrc)
    out << "\n    - number: " << TrackOf(*log.album, index).number << "\n      CRC: " << YamlQuoted(HexId(crc))
        << "\n      confidence: " << (check.trackConfidence.contains(index) ? check.trackConfidence.at(index) : 0);
  out << "\n";
}
