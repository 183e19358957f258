/*
 * Compares the rip recorded in a RipLog with a CTDB answer. CheckWithCtdb does the work: it
 * collects a CRC per audio track, joins them into a disc CRC when none is missing, and has
 * JudgeByCtdb turn the answer and the CRCs into confidences. CtdbConfirms, CtdbTrackWord and
 * WriteCtdb each call it afresh and only read the result, so nothing is kept between calls;
 * log.album must be set before the check runs.
 */
#include "ripper/ctdb_check.h"

#include <algorithm>
#include <vector>

#include "platform/ctdb.h"
#include "ripper/ctdb_crc.h"
#include "ripper/ctdb_ids.h"
#include "ripper/disc_ids.h"
#include "ripper/playlists.h"
#include "ripper/yaml_text.h"

namespace {

bool Answered(const RipLog& log) { return log.ctdb != nullptr && log.ctdb->response.has_value(); }

// The CRC of the track's last read, when the run read it whole; of a track kept whole from an
// earlier run, the one its entry gives.
std::optional<std::uint32_t> TrackCrc(const TrackLog& entry) {
  if (entry.earlier) return entry.earlierGood ? entry.earlierCtdbCrc : std::nullopt;
  if (!entry.rip || !entry.rip->Good() || !entry.rip->Last().summary) return std::nullopt;
  return entry.rip->Last().summary->ctdbCrc;
}

}  // namespace

CtdbCheck CheckWithCtdb(const RipLog& log) {
  CtdbCheck check;
  // The disc's audio tracks in order (the hidden track is none of them), each checked where the
  // database keeps it whichever of them the log holds.
  std::vector<std::size_t> audio;
  for (std::size_t i = 0; i < log.album->tracks.size(); ++i)
    if (log.album->tracks[i].audio) audio.push_back(i);
  std::uint64_t discSamples = 0;
  // A CD sector holds 588 stereo samples (44100 / 75); the ull suffix makes the product 64 bits
  // wide.
  for (const std::size_t index : audio) discSamples += TrackOf(*log.album, index).sectors * 588ull;
  std::vector<std::optional<std::uint32_t>> crcs;
  std::vector<CtdbTrackPart> parts;
  for (std::size_t k = 0; k < audio.size(); ++k) {
    const auto entry =
        std::find_if(log.tracks.begin(), log.tracks.end(), [&](const TrackLog& e) { return e.track == audio[k]; });
    const std::optional<std::uint32_t> crc = entry == log.tracks.end() ? std::nullopt : TrackCrc(*entry);
    // Pushed even when empty, so that crcs[k] stays the CRC of audio[k]; parts has no such gaps
    // and may be shorter.
    crcs.push_back(crc);
    if (!crc) continue;
    check.trackCrc[audio[k]] = *crc;
    const std::uint64_t samples = TrackOf(*log.album, audio[k]).sectors * 588ull;
    parts.push_back({*crc, platform::CtdbWindowOf(samples, k == 0, k + 1 == audio.size(), discSamples).Samples()});
  }
  // The disc CRC is of every audio track of the disc.
  if (!audio.empty() && parts.size() == audio.size()) check.discCrc = CtdbDiscCrc(parts);
  // Without an answer the CRCs are still returned, for WriteCtdb to list.
  if (!Answered(log)) return check;
  const CtdbVerdict verdict = JudgeByCtdb(*log.ctdb->response, check.discCrc, crcs);
  check.discConfidence = verdict.discConfidence;
  // k counts audio tracks but the maps are keyed by album index: on a disc of audio, data, audio,
  // k = 1 is index 2.
  for (std::size_t k = 0; k < audio.size(); ++k)
    if (crcs[k]) check.trackConfidence[audio[k]] = verdict.trackConfidence[k];
  return check;
}

bool CtdbConfirms(const RipLog& log, const TrackLog& entry) {
  if (!Answered(log) || entry.track == kHiddenTrack) return false;
  const CtdbCheck check = CheckWithCtdb(log);
  const auto found = check.trackConfidence.find(entry.track);
  return found != check.trackConfidence.end() && found->second > 0;
}

std::string CtdbTrackWord(const RipLog& log, const TrackLog& entry) {
  if (!Answered(log) || entry.track == kHiddenTrack) return {};
  if (log.ctdb->response->entries.empty()) return "not in database";
  const CtdbCheck check = CheckWithCtdb(log);
  const auto found = check.trackConfidence.find(entry.track);
  if (found == check.trackConfidence.end() || found->second == 0) return "not accurate";
  return "accurate (confidence " + std::to_string(found->second) + ")";
}

void WriteCtdb(std::ostream& out, const RipLog& log) {
  // A named source that gave no response still gets its section, with entries null and confidences
  // 0.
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
