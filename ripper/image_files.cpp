/*
 * Prepares a rip of a whole disc into one FLAC file and later judges whether that file is still
 * good. ImageNameError and ImageRefusal turn away templates and discs the rest cannot handle:
 * ImageRange needs a first track, and ImageCueSheet and ImageEnd agree on the end only when no
 * audio follows a data track. NameImageFiles writes the shared name into the album's tracks, and
 * ImageRange takes it from track 1, so naming comes first. ImageStillWhole works from an earlier
 * log's text and the file's decoded audio.
 */
#include "ripper/image_files.h"

#include "platform/files/audio_file_scan.h"
#include "ripper/accuraterip_response.h"
#include "ripper/disc_ids.h"
#include "ripper/musicbrainz_id.h"
#include "ripper/earlier_rip.h"
#include "ripper/file_name_template.h"
#include "ripper/playlists.h"
#include "ripper/yaml_text.h"

namespace {

constexpr std::uint64_t kSectorSamples = 588;

std::string TwoDigits(int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); }

// The value of the line "    key: value" in `section`, or empty.
std::string SectionValue(const std::string& section, const std::string& key) {
  // The newline and four spaces tie the key to the start of a line at that depth, so it cannot
  // match inside another key or value.
  const std::string line = "\n    " + key + ": ";
  const std::size_t at = section.find(line);
  if (at == std::string::npos) return {};
  const std::size_t from = at + line.size();
  // On a last line with no newline, find gives npos and substr takes what is left.
  return section.substr(from, section.find('\n', from) - from);
}

// The value of the log's top-level line "key: value", or empty.
std::string TopValue(const std::string& log, const std::string& key) {
  const std::size_t at = log.find("\n" + key + ": ");
  if (at == std::string::npos) return {};
  const std::size_t from = at + key.size() + 3;
  return log.substr(from, log.find('\n', from) - from);
}

}  // namespace

std::optional<std::string> ImageNameError(const std::string& pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    const char code = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (code == 'a' || code == 'A' || code == '%') {
      // Steps over the code's letter; otherwise the second '%' of "100%%" would be taken for a new
      // code with nothing after it.
      ++i;
      continue;
    }
    if (code == 'n' || code == 't' || code == 'p') return std::string("the image is no track: %") + code + " names none";
    return std::string("a '%' before ") + (code ? std::string("'") + code + "'" : "the end") + " (%a, %A, %%)";
  }
  if (pattern.empty()) return std::string("an empty template");
  return std::nullopt;
}

std::optional<std::string> ImageRefusal(const Album& album) {
  if (album.tracks.empty() || !album.tracks.front().audio || album.tracks.front().number != 1)
    return std::string("--image: track 1 of this disc is no audio track; rip its tracks without --image");
  for (std::size_t i = 1; i < album.tracks.size(); ++i) {
    const AlbumTrack& before = album.tracks[i - 1];
    const AlbumTrack& track = album.tracks[i];
    if (!track.audio) {
      // A data track is accepted after the last audio track, however far off it starts, since the
      // image ends before it.
      for (std::size_t k = i; k < album.tracks.size(); ++k)
        if (album.tracks[k].audio)
          return "--image: data track " + TwoDigits(track.number) + " lies between audio tracks; rip its tracks without --image";
      break;
    }
    // Track 1 at sector 0 with 300 sectors needs track 2 at 300; a start of 11700 is refused.
    if (before.start + static_cast<std::int32_t>(before.sectors) != track.start)
      return "--image: track " + TwoDigits(track.number) + " does not follow track " + TwoDigits(before.number) +
             " (another session); rip its tracks without --image";
  }
  return std::nullopt;
}

std::int32_t ImageEnd(const Album& album) {
  std::int32_t end = 0;
  for (const AlbumTrack& track : album.tracks)
    if (track.audio) end = track.start + static_cast<std::int32_t>(track.sectors);
  return end;
}

void NameImageFiles(Album& album, const std::string& pattern) {
  // No track's fields are passed, so `pattern` should have passed ImageNameError. Title
  // "Blue/Green" by "Ana" with "%A - %a" gives "Ana - Blue_Green.flac".
  const TrackNaming naming{0, {}, {}, album.title, album.performer};
  const std::string name = TrackFileStem(pattern, naming) + ".flac";
  const auto nameTrack = [&](AlbumTrack& track) {
    char wav[16];
    std::snprintf(wav, sizeof wav, "TRACK%02d.wav", track.number);
    track.wavName = wav;
    track.keepWav = false;
    track.copyName = track.fileName = name;
  };
  for (AlbumTrack& track : album.tracks)
    if (track.audio) nameTrack(track);
  if (album.hidden) nameTrack(*album.hidden);
}

AlbumTrack ImageRange(const Album& album) {
  AlbumTrack image = album.tracks.front();
  image.number = 0;  // a range of sectors, not a track of the table
  image.start = 0;
  image.sectors = static_cast<std::uint32_t>(ImageEnd(album));
  image.pregapStart = -1;
  image.text = {};
  image.wavName = "IMAGE.wav";
  image.keepWav = false;
  image.fileName = image.copyName = album.tracks.front().copyName;
  return image;
}

// LoggedSheet in image_cue_check.cpp rebuilds this sheet from the log by the same rules, so a
// change here needs the same change there, or the check reports images that are as written.
files::FlacCueSheet ImageCueSheet(const Album& album) {
  files::FlacCueSheet sheet;
  sheet.catalog = album.catalog;
  std::int32_t before = 0;  // where the track before begins
  for (const AlbumTrack& track : album.tracks) {
    if (!track.audio) break;
    files::FlacCueTrack cue;
    cue.number = static_cast<unsigned>(track.number);
    cue.isrc = IsIsrc(track.text.isrc) ? track.text.isrc : std::string();
    cue.preEmphasis = (track.control & 0x01) != 0;
    // Track 1's pregap runs from sector 0; another track's from its INDEX 00, when the disc has one.
    const bool first = &track == &album.tracks.front();
    const std::int32_t pregap = first ? 0 : track.pregapStart;
    // Start 683 with a pregap from 650, after a track at 450, gives offset 650 * 588 and INDEX 01
    // at 33 * 588. Start 783 with a pregap from 600, after a track at 683, gets no INDEX 00, as
    // 600 lies before that track's start. A pregapStart of -1 means none.
    const bool hasPregap = pregap >= 0 && pregap < track.start && (first || pregap > before);
    const std::int32_t from = hasPregap ? pregap : track.start;
    cue.offset = static_cast<std::uint64_t>(from) * kSectorSamples;
    if (hasPregap) cue.indices.push_back({0, 0});
    cue.indices.push_back({static_cast<std::uint64_t>(track.start - from) * kSectorSamples, 1});
    sheet.tracks.push_back(std::move(cue));
    before = track.start;
  }
  sheet.leadOut = static_cast<std::uint64_t>(ImageEnd(album)) * kSectorSamples;
  return sheet;
}

std::vector<files::VorbisComment> ImageTags(const RipLog& log) {
  const Album& album = *log.album;
  const platform::Result<MusicBrainzId> discId = MusicBrainzDiscId(album);
  // Ends as the number of the last audio track, so a data track at the end is not counted.
  int total = 0;
  for (const AlbumTrack& track : album.tracks)
    if (track.audio) total = track.number;
  std::vector<files::VorbisComment> tags = {
      {"ALBUM", album.title},
      {"ALBUMARTIST", album.performer},
      {"ARTIST", album.performer},
      {"TRACKTOTAL", std::to_string(total)},
      {"BARCODE", album.catalog},
      {"MUSICBRAINZ_DISCID", discId.ok() ? discId->id : std::string()},
  };
  if (log.image && log.image->entry.rip) tags.push_back({"RIPSTATUS", log.image->entry.rip->Status()});
  std::string verdicts;
  for (const TrackLog& entry : log.tracks) {
    if (entry.track == kHiddenTrack) continue;
    verdicts += (verdicts.empty() ? "" : "; ") + TwoDigits(TrackOf(album, entry.track).number) + ": " +
                DescribeVerdict(entry.verdict);
  }
  tags.push_back({"ACCURATERIP", verdicts});
  return tags;
}

std::string ImageSection(const std::string& logText) {
  const std::size_t at = logText.find("\nimage:\n");
  if (at == std::string::npos) return {};
  std::size_t end = at + 8;
  // The section's lines are indented; the first line that is not ends it.
  while (end < logText.size() && logText[end] == ' ') end = logText.find('\n', end) + 1;
  return logText.substr(at, end - at);
}

// The checks of the log's text come first; the file is decoded only once they have passed.
bool ImageStillWhole(const Album& album, const std::string& logText, const std::string& logNow, const std::string& name,
                     bool needVerified) {
  const std::string section = ImageSection(logText);
  if (section.find("\n  - file: " + YamlQuoted(name) + "\n") == std::string::npos) return false;
  if (section.find("\n    partial file: ") != std::string::npos) return false;
  const std::string status = SectionValue(section, "status");
  // The values keep their quotes, hence the opening quote in the texts compared. "verified" is
  // matched as a prefix; "complete" must match whole and counts only when `needVerified` is false.
  if (status.rfind("\"verified", 0) != 0 && (needVerified || status != "\"complete\"")) return false;
  // Another read offset shifts the samples, so the earlier file would not hold what this run would
  // read.
  if (TopValue(logText, "read offset") != TopValue(logNow, "read offset")) return false;
  // Of this disc: the earlier rip's disc is this one (its files are not looked at here).
  std::vector<std::size_t> all;
  for (std::size_t i = 0; i < album.tracks.size(); ++i) all.push_back(i);
  all.push_back(kHiddenTrack);
  if (!ReadEarlierRip(album, logText, logNow, needVerified, all).ofThisDisc) return false;
  const platform::Result<files::AudioFileFacts> facts = files::ScanAudioFile(name);
  return facts.ok() && facts->format == files::AudioFileFormat::kFlac && facts->sampleRate == 44100 &&
         SectionValue(section, "decoded CRC") == YamlQuoted(HexId(facts->audioCrc));
}
