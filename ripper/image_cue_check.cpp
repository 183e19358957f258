/*
 * Rebuilds from the log's text the cue sheet its rip should have embedded, reads the sheet the
 * FLAC file really holds, and reports where they differ. LoggedSheet does the rebuilding;
 * Described then puts the tracks of both sheets into words, so the same text serves for comparing
 * and for the message. Whatever Described leaves out of a track goes unchecked. The catalog and
 * the lead-out are compared on their own.
 */
#include "ripper/image_cue_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "platform/files/flac_cue_read.h"
#include "ripper/playlists.h"
#include "ripper/rip_log_fields.h"
#include "ripper/yaml_text.h"

namespace {

// A CD second is 44,100 samples in 75 sectors; a sheet's offsets count such samples, not bytes.
constexpr std::uint64_t kSectorSamples = 588;

// Text that does not begin with a number, the empty string included, gives 0 instead of an error.
std::int64_t Number(const std::string& value) { return std::strtoll(value.c_str(), nullptr, 10); }

// A position in the image as a sector, or as a sample where it is off the sectors' grid.
std::string Position(std::uint64_t samples) {
  // 1176 reads "sector 2", while 1177 stays "sample 1177", so that a shift within a sector still
  // shows.
  if (samples % kSectorSamples) return "sample " + std::to_string(samples);
  return "sector " + std::to_string(samples / kSectorSamples);
}

// One track of a sheet in words: its number, indices (from the image's start), ISRC and flags.
std::string Described(const files::FlacCueTrack& track) {
  std::string text;
  // An index counts from its own track, so the track's offset is added; that offset is compared
  // only through these positions.
  for (const files::FlacCueIndex& index : track.indices)
    text += std::string(text.empty() ? "" : ", ") + (index.number < 10 ? "INDEX 0" : "INDEX ") + std::to_string(index.number) +
            " at " + Position(track.offset + index.offset);
  if (!track.isrc.empty()) text += ", ISRC " + track.isrc;
  if (!track.audio) text += ", data";
  if (track.preEmphasis) text += ", pre-emphasis";
  return "track " + std::string(track.number < 10 ? "0" : "") + std::to_string(track.number) + " (" + text + ")";
}

// The block the rip writes for the disc the log tells, its offsets counted from the image's
// start `imageStart` (a sector of the disc).
files::FlacCueSheet LoggedSheet(const std::string& disc, std::int64_t imageStart) {
  files::FlacCueSheet sheet;
  sheet.catalog = YamlUnquoted(LogLineValue(disc, "  ", "catalog").value_or("")).value_or("");
  std::int64_t before = 0, end = imageStart;  // the track before's start; the audio's end
  for (const std::string& entry : DiscTrackEntries(disc)) {
    // The first track that is not audio ends the sheet, which also leaves `end` at the last audio
    // track's end for the lead-out.
    if (!DiscTrackValue(entry, "flags").starts_with("[audio")) break;
    const std::int64_t start = Number(DiscTrackValue(entry, "start"));
    const std::string pregap = DiscTrackValue(entry, "pregap");
    // Track 1's pregap runs from the image's start; another's from its INDEX 00, when it has one.
    const bool first = sheet.tracks.empty();
    // With the image from sector 0, a later track at 15 with a pregap of 2 gets INDEX 00 at 13:
    // its offset is 13 * 588 = 7644, and INDEX 01 lies 2 * 588 = 1176 into the track.
    const std::int64_t index0 = first ? imageStart : pregap == "null" ? start : start - Number(pregap);
    // A pregap that would reach back to the previous track's start or beyond is dropped, and the
    // track then begins at its INDEX 01.
    const bool hasPregap = index0 < start && (first || index0 > before);
    const std::int64_t from = hasPregap ? index0 : start;
    files::FlacCueTrack track;
    track.number = static_cast<unsigned>(ListedNumber(entry));
    track.offset = static_cast<std::uint64_t>(from - imageStart) * kSectorSamples;
    if (hasPregap) track.indices.push_back({0, 0});
    track.indices.push_back({static_cast<std::uint64_t>(start - from) * kSectorSamples, 1});
    const std::string isrc = YamlUnquoted(DiscTrackValue(entry, "ISRC")).value_or("");
    // ImageCueSheet drops a malformed ISRC by the same test; the two must agree, or an image that
    // is as written gets reported.
    track.isrc = IsIsrc(isrc) ? isrc : std::string();
    track.preEmphasis = DiscTrackValue(entry, "flags").find("pre-emphasis") != std::string::npos;
    sheet.tracks.push_back(std::move(track));
    before = start;
    end = start + Number(DiscTrackValue(entry, "sectors"));
  }
  sheet.leadOut = static_cast<std::uint64_t>(end - imageStart) * kSectorSamples;
  return sheet;
}

// The sheet's tracks one a line, to compare.
std::vector<std::string> TrackLines(const files::FlacCueSheet& sheet) {
  std::vector<std::string> lines;
  for (const files::FlacCueTrack& track : sheet.tracks) lines.push_back(Described(track));
  return lines;
}

}  // namespace

CueSheetFindings CheckCueSheet(const std::string& disc, const std::string& image, const std::string& path) {
  CueSheetFindings findings;
  const platform::Result<std::optional<files::FlacCueSheet>> read = files::ReadFlacCueSheet(path);
  if (!read.ok()) {
    findings.problems.push_back("its CUESHEET block cannot be read: " + read.error());
    return findings;
  }
  if (!read->has_value()) {
    findings.problems.push_back("it has no CUESHEET block: the log's table of contents is not in the image");
    return findings;
  }
  const files::FlacCueSheet& found = **read;
  const files::FlacCueSheet logged = LoggedSheet(disc, Number(EntryValue(image, "start")));
  std::vector<std::string>& problems = findings.problems;
  if (found.catalog != logged.catalog)
    problems.push_back("its CUESHEET block's catalog \"" + found.catalog + "\", the log says \"" + logged.catalog + "\"");
  const std::vector<std::string> foundTracks = TrackLines(found), loggedTracks = TrackLines(logged);
  // Runs to the longer list, so missing and extra tracks are reported too; lines pair by place,
  // not by track number.
  for (std::size_t i = 0; i < std::max(foundTracks.size(), loggedTracks.size()); ++i) {
    if (i < foundTracks.size() && i < loggedTracks.size() && foundTracks[i] == loggedTracks[i]) continue;
    problems.push_back("its CUESHEET block's " + (i < foundTracks.size() ? foundTracks[i] : "end") + ", the log says " +
                       (i < loggedTracks.size() ? loggedTracks[i] : "no more tracks"));
  }
  if (found.leadOut != logged.leadOut)
    problems.push_back("its CUESHEET block's lead-out at " + Position(found.leadOut) + ", the log says " + Position(logged.leadOut));
  if (problems.empty())
    findings.held = "its CUESHEET block is the log's table of contents (" + std::to_string(logged.tracks.size()) +
                    (logged.tracks.size() == 1 ? " track" : " tracks") + ", INDEX 00 and 01, the lead-out, the catalog and ISRCs)";
  return findings;
}
