#include "ripper/rip_log.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform/console/play_time.h"
#include "platform/sha256.h"
#include "ripper/ctdb_check.h"
#include "ripper/drive_name.h"
#include "ripper/playlists.h"
#include "ripper/pressing_check.h"
#include "ripper/yaml_text.h"

namespace {

// To a YAML reader this line is a comment. If it changes, logs written with the former mark are no
// longer known as own, and the check before a rip refuses to replace them.
constexpr char kLogMark[] = "# sondrift-disc rip log\n";

std::string Q(const std::string& text) { return YamlQuoted(text); }

std::string TwoDigitNumber(int number) { return (number < 10 ? "0" : "") + std::to_string(number); }

// The digits are quoted so that a value such as 00123456 stays text, while a missing value is a
// bare YAML null.
std::string HexOrNull(const std::optional<std::uint32_t>& value) { return value ? Q(HexId(*value)) : "null"; }

// Builds a YAML flow list. The first item is always there, so each later one can bring its own
// comma: 0x09 gives [audio, pre-emphasis, four channels].
std::string Flags(std::uint8_t control) {
  std::string flags = (control & 0x04) ? "[data" : "[audio";
  if (control & 0x01) flags += ", pre-emphasis";
  if (control & 0x02) flags += ", copy permitted";
  if (control & 0x08) flags += ", four channels";
  return flags + "]";
}

// Written unquoted, as a YAML number with six decimals: 0.5 becomes 0.500000.
std::string Peak(const std::optional<double>& peak) {
  if (!peak) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", *peak);
  return text;
}

std::string AccurateRipSource(const AccurateRipLookup* lookup) {
  if (lookup == nullptr || lookup->source.empty()) return "not checked";
  return lookup->source;
}

void WriteHeader(std::ostringstream& out, const RipLog& log) {
  const RipSettings& s = log.settings;
  const Album& album = *log.album;
  out << kLogMark << "tool: " << Q("sondrift-disc") << "\nversion: " << Q(s.version) << "\ndate: " << Q(s.date)
      << "\ndrive:\n  setting: " << Q(s.driveSetting)
      << "\n  kind: " << Q(SourceKind(album)) << "\n  device: " << Q(SourcePath(album)) << "\n  vendor: " << Q(album.drive.vendor)
      << "\n  model: " << Q(album.drive.model) << "\n  revision: " << Q(album.drive.revision)
      << "\nread offset: " << s.readOffset << "\nread offset from: " << Q(s.readOffsetSource) << "\nsettings:\n  drive model: " << Q(s.driveModel)
      << "\n  test and copy: " << (s.plan.test ? "true" : "false") << "\n  retries: " << s.plan.retries
      << "\n  AccurateRip response: " << Q(AccurateRipSource(log.lookup))
      << "\n  peak: " << Q("of the audio as read (44.1 kHz), as a fraction of full scale") << "\n";
}

void WriteDisc(std::ostringstream& out, const RipLog& log) {
  const Album& album = *log.album;
  out << "disc:\n  catalog: " << Q(album.catalog) << "\n  title: " << Q(album.title)
      << "\n  performer: " << Q(album.performer) << "\n  lead-out: " << album.leadOut
      << "\n  AccurateRip disc ID 1: " << Q(HexId(log.ids.accurateRip1))
      << "\n  AccurateRip disc ID 2: " << Q(HexId(log.ids.accurateRip2))
      << "\n  freedb disc ID: " << Q(HexId(log.ids.freedb))
      << "\n  AccurateRip file: " << Q(AccurateRipFileName(log.ids)) << "\n  tracks:\n";
  for (const AlbumTrack& track : album.tracks) {
    out << "    - number: " << track.number << "\n      start: " << track.start << "\n      sectors: " << track.sectors
        << "\n      length: " << Q(console::PlayTime(track.sectors)) << "\n      pregap: ";
    // Zero is a valid position; only a negative pregapStart means there is no pregap. A start of
    // 525 with a pregapStart of 450 gives 75 sectors, one second.
    if (track.pregapStart >= 0)
      out << track.start - track.pregapStart;
    else
      out << "null";
    out << "\n      flags: " << Flags(track.control) << "\n      title: " << Q(track.text.title)
        << "\n      performer: " << Q(track.text.performer) << "\n      ISRC: " << Q(track.text.isrc) << "\n";
  }
}

// A single sector stays a plain number and a longer range becomes quoted text: 10 to 10 and 20 to
// 25 give 10, then "20-25". No ranges give [].
std::string Ranges(const std::vector<SectorRange>& ranges) {
  std::string text = "[";
  for (const SectorRange& r : ranges) {
    if (text.size() > 1) text += ", ";
    text += r.first == r.last ? std::to_string(r.first) : Q(std::to_string(r.first) + "-" + std::to_string(r.last));
  }
  return text + "]";
}

std::vector<SectorRange> FailingSectors(const TrackRip& rip) {
  std::vector<SectorRange> sectors;
  for (const RipResult& read : rip.reads)
    if (const std::optional<std::int64_t> failing = read.summary ? read.summary->FailingSector() : std::nullopt) {
      const SectorRange one{*failing, *failing};
      if (sectors.empty() || !(sectors.back() == one)) sectors.push_back(one);
    }
  return sectors;
}

// The layout of a file as read back: its sample rate, bits, channels and the CRC-32 of its
// audio, each line indented by `indent`.
std::string LayoutLines(const files::AudioFileFacts& facts, const std::string& indent) {
  return "\n" + indent + "sample rate: " + std::to_string(facts.sampleRate) + "\n" + indent + "bits: " + std::to_string(facts.bits) +
         "\n" + indent + "channels: " + std::to_string(facts.channels) + "\n" + indent + "decoded CRC: " + Q(HexId(facts.audioCrc));
}

// What the track's exact copy is, when it has one: its format, and as read back after the rip
// its sample rate, bits, channels, the CRC-32 of its decoded audio (the copy CRC's, for a whole
// copy) and a FLAC file's MD5 signature.
std::string CopyLines(const AlbumTrack& track, const TrackLog& entry) {
  const bool flac = track.copyName.ends_with(".flac");
  std::string lines = std::string("\n    format: ") + (flac ? "FLAC" : "WAV");
  const std::optional<files::AudioFileFacts>& facts = entry.copyFacts;
  if (!facts) return lines + "\n    sample rate: 44100\n    bits: 16\n    channels: 2\n    decoded CRC: null\n    FLAC MD5: null";
  // A part of the image has no signature of its own: the image's section gives the file's.
  return lines + LayoutLines(*facts, "    ") + "\n    FLAC MD5: " + (flac && !entry.inImage ? Q(files::Md5Hex(facts->md5)) : "null");
}

// What the track's files are, as read back after the rip: the exact copy's lines, and a kept
// 32 kHz WAV's layout (in the entry itself when it is the track's file, else in a section of
// its own after the copy's). A 32 kHz WAV the run did not leave at its name is not described.
std::string FileLines(const AlbumTrack& track, const TrackLog& entry) {
  const std::optional<files::AudioFileFacts>& wav = entry.wavFacts;
  if (track.copyName.empty())
    return track.keepWav && wav ? "\n    format: WAV" + LayoutLines(*wav, "    ") + "\n    FLAC MD5: null" : "";
  std::string lines = CopyLines(track, entry);
  if (track.keepWav && wav) lines += "\n    32 kHz WAV:\n      file: " + Q(track.wavName) + LayoutLines(*wav, "      ");
  return lines;
}

// The suspicious ranges of one track (of `track`).
std::vector<SuspiciousPosition> PositionsOf(const AlbumTrack& track, const TrackLog& entry) {
  std::vector<SuspiciousPosition> positions;
  if (entry.earlier || !entry.rip) return positions;
  const auto add = [&](const char* kind, const std::vector<SectorRange>& ranges) {
    for (const SectorRange& r : ranges) {
      const std::int64_t into = r.first > track.start ? r.first - track.start : 0;
      positions.push_back({track.number, kind, r, console::PlayTime(static_cast<std::uint64_t>(into))});
    }
  };
  add("unreadable", entry.unreadable);
  add("uncertain", entry.uncertain);
  add("recovered", entry.recovered);
  add("disagreeing", entry.disagreeing);
  return positions;
}

// The positions as a YAML list of flow mappings, each line indented by `indent`.
void WritePositions(std::ostringstream& out, const std::vector<SuspiciousPosition>& positions, const char* indent) {
  if (positions.empty()) {
    out << " []\n";
    return;
  }
  out << "\n";
  for (const SuspiciousPosition& p : positions) {
    const std::string sectors =
        p.sectors.first == p.sectors.last ? std::to_string(p.sectors.first)
                                          : std::to_string(p.sectors.first) + "-" + std::to_string(p.sectors.last);
    out << indent << "- {track: " << p.track << ", kind: " << p.kind << ", sectors: " << Q(sectors)
        << ", at: " << Q(p.at) << "}\n";
  }
}

// The message boxes the track's reads answered, each with the read and the sector it came at
// (where the read stopped, or the sector the drive named), as a YAML list of flow mappings.
void WriteMessages(std::ostringstream& out, const AlbumTrack& track, const TrackRip& rip) {
  std::string lines;
  for (std::size_t i = 0; i < rip.reads.size(); ++i) {
    const std::optional<console::RunRecord>& record = rip.reads[i].summary;
    if (!record) continue;
    const std::optional<std::int64_t> sector = record->FailingSector();
    const std::string at =
        sector ? Q(console::PlayTime(static_cast<std::uint64_t>(*sector > track.start ? *sector - track.start : 0))) : "null";
    for (const std::string& text : record->messages)
      lines += "      - {read: " + std::to_string(i + 1) + ", sector: " + (sector ? std::to_string(*sector) : "null") +
               ", at: " + at + ", text: " + Q(text) + "}\n";
  }
  out << "    messages:" << (lines.empty() ? " []\n" : "\n" + lines);
}

// The entry of `track` (for the image's section, `image`: no number, its range's start).
void WriteEntry(std::ostringstream& out, const RipLog& log, const AlbumTrack& track, const TrackLog& entry, bool image) {
  if (image)
    out << "  - file: ";
  else
    out << "  - number: " << track.number << "\n    file: ";
  out << Q(track.fileName) << "\n    start: " << track.start << "\n    sectors: ";
  if (!entry.rip) {
    out << track.sectors << "\n    status: " << Q("not ripped") << "\n";
    return;
  }
  const TrackRip& rip = *entry.rip;
  const std::optional<console::RunRecord>& last = rip.Last().summary;
  out << (last && last->audio ? last->sectors : 0u);
  const bool tested = log.settings.plan.test && rip.reads.size() >= 2;
  out << "\n    test CRC: " << (tested ? HexOrNull(rip.reads.front().summary ? rip.reads.front().summary->readCrc : std::nullopt) : "null")
      << "\n    copy CRC: " << HexOrNull(last ? last->readCrc : std::nullopt) << "\n    read CRCs: [";
  for (std::size_t i = 0; i < rip.reads.size(); ++i)
    out << (i ? ", " : "") << HexOrNull(rip.reads[i].summary ? rip.reads[i].summary->readCrc : std::nullopt);
  const bool summed = last && last->accurateRip;
  out << "]\n    reads: " << rip.reads.size() << "\n    AccurateRip v1: " << (summed ? Q(HexId(last->accurateRip->v1)) : "null")
      << "\n    AccurateRip v2: " << (summed ? Q(HexId(last->accurateRip->v2)) : "null")
      << "\n    AccurateRip: " << Q(DescribeVerdict(entry.verdict))
      << "\n    CTDB CRC: " << HexOrNull(last ? last->ctdbCrc : std::nullopt)
      // Of the 32 kHz WAV's data, when the folder keeps that file (else it is of no file here).
      << "\n    file CRC: "
      << HexOrNull(track.keepWav && last && last->audio && !entry.inImage && !image ? std::optional(last->fileCrc) : std::nullopt)
      << FileLines(track, entry)
      << "\n    peak: " << Peak(entry.peak) << "\n    status: " << Q(rip.Status())
      << "\n    failing sectors: " << Ranges(FailingSectors(rip))
      << "\n    disagreeing sectors: " << Ranges(entry.disagreeing)
      << "\n    unreadable sectors: " << Ranges(entry.unreadable) << "\n    recovered sectors: " << Ranges(entry.recovered)
      << "\n    positions:";
  WritePositions(out, PositionsOf(track, entry), "      ");
  WriteMessages(out, track, rip);
  // A run that did not rip the track whole over an existing file left its audio beside it: the
  // sectors and file CRC above are of that file, and the file at the track's name is as it was.
  const std::string partial = !last ? std::string() : track.copyName.empty() ? last->partial : last->copyPartial;
  if (!partial.empty())
    out << "    partial file: " << Q(partial) << "\n    file kept: " << Q(track.fileName + " as it was before this read") << "\n";
}

void WriteTrack(std::ostringstream& out, const RipLog& log, const TrackLog& entry) {
  if (entry.earlier) {
    out << *entry.earlier;
    return;
  }
  WriteEntry(out, log, TrackOf(*log.album, entry.track), entry, false);
}

// What keeps a finished track from proving itself: its status, or its AccurateRip verdict.
std::optional<std::string> Problem(const RipLog& log, const TrackLog& entry) {
  const AlbumTrack& track = TrackOf(*log.album, entry.track);
  char name[16];
  std::snprintf(name, sizeof name, "track %02d: ", track.number);
  if (entry.earlier && !entry.earlierGood) return std::string(name) + "not ripped well by an earlier run";
  if (!entry.earlier && !entry.rip) return std::string(name) + "not ripped";
  if (!entry.earlier && !entry.rip->Good()) return name + entry.rip->Status();
  if (entry.verdict.kind == AccurateRipVerdict::Kind::kNotAccurate && !CtdbConfirms(log, entry))
    return std::string(name) + "not accurate";
  return std::nullopt;
}

// Whether a whole track is proven: accurate by AccurateRip or the CUETools database, or verified
// by test and copy.
bool Proven(const RipLog& log, const TrackLog& entry) {
  if (entry.verdict.kind == AccurateRipVerdict::Kind::kAccurate || CtdbConfirms(log, entry)) return true;
  return entry.earlier ? entry.earlierVerified : entry.rip && entry.rip->outcome == TrackRip::Outcome::kVerified;
}

}  // namespace

std::vector<SuspiciousPosition> SuspiciousPositions(const RipLog& log) {
  std::vector<SuspiciousPosition> positions;
  for (const TrackLog& entry : log.tracks)
    for (SuspiciousPosition& p : PositionsOf(TrackOf(*log.album, entry.track), entry)) positions.push_back(std::move(p));
  return positions;
}

std::string DiscVerdict(const RipLog& log) {
  std::size_t ripped = 0, accurate = 0, confirmed = 0;
  std::vector<std::string> problems, unproven;
  for (const TrackLog& entry : log.tracks) {
    if (entry.rip || entry.earlierGood) ++ripped;
    if (entry.verdict.kind == AccurateRipVerdict::Kind::kAccurate) ++accurate;
    if (CtdbConfirms(log, entry)) ++confirmed;
    if (std::optional<std::string> problem = Problem(log, entry)) problems.push_back(*problem);
    else if (!Proven(log, entry)) unproven.push_back(TwoDigitNumber(TrackOf(*log.album, entry.track).number));
  }
  const std::string total = std::to_string(log.tracks.size());
  if (!log.finished) return "in progress or interrupted: " + std::to_string(ripped) + " of " + total + " audio tracks read";
  if (!problems.empty()) {
    std::string verdict = "not proven: ";
    for (std::size_t i = 0; i < problems.size(); ++i) verdict += (i ? "; " : "") + problems[i];
    return verdict;
  }
  std::string verdict = unproven.empty() ? "good: " : "complete, not verified: ";
  verdict += total + " of " + total + " audio tracks " +
             (log.settings.plan.test && unproven.empty() ? "verified by test and copy" : "ripped completely");
  if (log.lookup && log.lookup->state != AccurateRipLookup::State::kNotAsked)
    verdict += ", " + std::to_string(accurate) + " accurate by AccurateRip";
  if (log.ctdb && log.ctdb->response) verdict += ", " + std::to_string(confirmed) + " accurate by CTDB";
  if (unproven.empty()) return verdict;
  verdict += "; neither verified by test and copy nor accurate by AccurateRip: track";
  for (std::size_t i = 0; i < unproven.size(); ++i) verdict += (i ? ", " : unproven.size() > 1 ? "s " : " ") + unproven[i];
  return verdict;
}

std::string RipLogText(const RipLog& log) {
  std::ostringstream out;
  WriteHeader(out, log);
  WriteDisc(out, log);
  out << "tracks:\n";
  for (const TrackLog& entry : log.tracks) WriteTrack(out, log, entry);
  if (log.tracks.empty()) out << "  []\n";
  if (log.image) {
    out << "image:\n";
    WriteEntry(out, log, log.image->range, log.image->entry, true);
  }
  WriteCtdb(out, log);
  if (const std::optional<std::int32_t> pressing = PressingOfDisc(log)) out << "pressing: " << Q(DiscPressingText(*pressing)) << "\n";
  out << "suspicious positions:";
  WritePositions(out, SuspiciousPositions(log), "  ");
  out << "verdict: " << Q(DiscVerdict(log)) << "\n";
  const std::string text = out.str();
  return text + "SHA-256: " + Q(platform::Sha256Hex(text)) + "\n";
}

std::optional<std::int32_t> PressingOfDisc(const RipLog& log) {
  std::vector<AccurateRipVerdict> verdicts;
  for (std::size_t i = 0; i < log.album->tracks.size(); ++i) {
    if (!log.album->tracks[i].audio) continue;
    const auto entry = std::find_if(log.tracks.begin(), log.tracks.end(), [&](const TrackLog& e) { return e.track == i; });
    if (entry == log.tracks.end()) return std::nullopt;
    verdicts.push_back(entry->verdict);
  }
  return DiscPressing(verdicts);
}

// Searching backwards from position 0 can match only at the very start, so a mark further down
// does not count and the rest of the text is not scanned.
bool IsOwnRipLog(const std::string& text) { return text.rfind(kLogMark, 0) == 0; }
