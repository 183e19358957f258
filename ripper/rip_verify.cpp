#include "ripper/rip_verify.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/exit_status.h"
#include "platform/files/output_files.h"
#include "platform/sha256.h"
#include "ripper/accuraterip_lookup.h"
#include "ripper/disc_ids.h"
#include "ripper/image_files.h"
#include "ripper/image_verify.h"
#include "ripper/messages.h"
#include "ripper/rip_log.h"
#include "ripper/rip_log_fields.h"
#include "ripper/track_verify.h"
#include "ripper/yaml_text.h"

namespace {

constexpr char kDigestKey[] = "SHA-256: ";

// A track of the disc as the log's table of contents gives it.
struct LoggedTrack {
  int number = 0;
  std::int32_t start = 0;
  bool audio = true;
};

// The disc as its log tells it: its tracks, lead-out and the IDs it logged.
struct LoggedDisc {
  std::vector<LoggedTrack> tracks;
  std::int32_t leadOut = 0;
  DiscIds ids;
};

std::int32_t Number(const std::string& value) { return static_cast<std::int32_t>(std::strtol(value.c_str(), nullptr, 10)); }

LoggedDisc DiscOf(const std::string& disc) {
  LoggedDisc logged;
  for (const std::string& track : DiscTrackEntries(disc))
    logged.tracks.push_back({ListedNumber(track), Number(DiscTrackValue(track, "start")),
                             DiscTrackValue(track, "flags").starts_with("[audio")});
  logged.leadOut = Number(LogLineValue(disc, "  ", "lead-out").value_or(""));
  const auto id = [&](const char* key) { return QuotedHex(LogLineValue(disc, "  ", key).value_or("")).value_or(0); };
  logged.ids = {0, id("AccurateRip disc ID 1"), id("AccurateRip disc ID 2"), id("freedb disc ID")};
  for (const LoggedTrack& track : logged.tracks) logged.ids.audioTracks += track.audio ? 1 : 0;
  return logged;
}

// Whether the log's last line is the SHA-256 of the text before it; the problem when not.
std::optional<std::string> DigestProblem(const std::string& log) {
  const std::size_t last = log.size() >= 2 ? log.rfind('\n', log.size() - 2) : std::string::npos;
  const std::string line = last == std::string::npos ? "" : log.substr(last + 1);
  if (!line.starts_with(kDigestKey) || !line.ends_with("\n")) return "its last line is no SHA-256 line: its text cannot be checked";
  const std::string body = log.substr(0, last + 1);
  const std::optional<std::string> digest = YamlUnquoted(line.substr(sizeof kDigestKey - 1, line.size() - sizeof kDigestKey));
  if (digest != platform::Sha256Hex(body)) return "its SHA-256 line does not match the text before it: the log was edited";
  return std::nullopt;
}

// Whether the logged IDs are those of the logged table of contents; the problem when not.
std::optional<std::string> IdsProblem(const LoggedDisc& disc) {
  std::vector<TocTrack> toc;
  for (const LoggedTrack& track : disc.tracks)
    if (track.number > 0) toc.push_back({track.start, track.audio});
  if (ComputeDiscIds(toc, disc.leadOut) == disc.ids) return std::nullopt;
  return "its disc IDs are not those of its table of contents";
}

// The context of the entry of track `number`: where it lies on the disc; nullopt for a number
// the disc does not have as an audio track (the hidden track 0 lies before the first).
std::optional<EntryContext> ContextOf(int number, const LoggedDisc& disc, const EntryContext& common) {
  EntryContext context = common;
  if (number == 0) return context;
  std::size_t first = disc.tracks.size(), last = 0;
  for (std::size_t i = 0; i < disc.tracks.size(); ++i)
    if (disc.tracks[i].audio) first = std::min(first, i), last = i;
  for (std::size_t i = 0; i < disc.tracks.size(); ++i)
    if (disc.tracks[i].number == number && disc.tracks[i].audio) {
      context.place = i;
      context.firstAudio = i == first;
      context.lastAudio = i == last;
      return context;
    }
  return std::nullopt;
}

// The log of the folder, or the exit status with the reason told.
std::variant<std::string, int> ReadLog(const std::string& path) {
  const files::PathKind kind = files::KindAt(path);
  if (kind == files::PathKind::kAbsent) return Fail(path + ": no rip log here: nothing to verify", exit_status::kSetting);
  const std::optional<std::string> text = kind == files::PathKind::kRegularFile ? files::ReadSmallFile(path, kMostRipLogBytes) : std::nullopt;
  if (!text) return Fail(path + ": cannot be read as a rip log (a regular file of at most 16 MiB)", exit_status::kSetting);
  if (!IsOwnRipLog(*text)) return Fail(path + ": not a sondrift-disc rip log", exit_status::kSetting);
  return *text;
}

// The line of the log itself: its SHA-256 line and disc IDs, or what of them does not hold.
EntryCheck LogCheck(const std::string& log, const LoggedDisc& disc) {
  std::vector<std::string> problems;
  for (const std::optional<std::string>& problem : {DigestProblem(log), IdsProblem(disc)})
    if (problem) problems.push_back(*problem);
  EntryCheck check{kRipLogName, problems.empty(), std::string(kRipLogName) + ": holds: its SHA-256 line, its disc IDs"};
  if (problems.empty()) return check;
  check.line = std::string(kRipLogName) + ": does not hold: ";
  for (std::size_t i = 0; i < problems.size(); ++i) check.line += (i ? "; " : "") + problems[i];
  return check;
}

// Every track entry held against its file, or for an image's rip its part of the image (and then
// the image's own entry, last).
std::vector<EntryCheck> TrackChecks(const std::string& log, const LoggedDisc& disc, const EntryContext& common) {
  const std::string section = ImageSection(log);
  const std::string imageFile = section.empty() ? "" : LogLineValue(section, "  - ", "file").value_or("");
  std::vector<EntryCheck> checks;
  std::vector<ImagePart> parts;
  for (const std::string& entry : LogTrackEntries(log)) {
    const std::optional<EntryContext> context = ContextOf(ListedNumber(entry), disc, common);
    if (!context)
      checks.push_back({EntryName(entry), false, EntryName(entry) + ": does not hold: the disc the log tells has no such audio track"});
    else if (!imageFile.empty() && EntryValue(entry, "file") == imageFile)
      parts.push_back({entry, *context});
    else
      checks.push_back(CheckEntry(entry, *context));
  }
  if (!section.empty())
    for (EntryCheck& check : CheckImage(section, LogDiscSection(log).value_or(""), parts, common.folder))
      checks.push_back(std::move(check));
  return checks;
}

// The last line: every claim holds, with how many tracks and what of AccurateRip was had; or
// what does not hold, named.
std::string VerdictLine(const std::vector<std::string>& failed, std::size_t tracks, AccurateRipLookup::State state) {
  if (failed.empty())
    return "verified: every claim of " + std::string(kRipLogName) + " holds (" + std::to_string(tracks) + " track" +
           (tracks == 1 ? "" : "s") +
           (state == AccurateRipLookup::State::kNotAsked       ? "; AccurateRip verdicts not checked again: no response given)\n"
            : state == AccurateRipLookup::State::kNotInDatabase ? "; the disc is not in AccurateRip's database)\n"
                                                                : "; checked against AccurateRip's response)\n");
  std::string line = "not verified: does not hold: ";
  for (std::size_t i = 0; i < failed.size(); ++i) line += (i ? ", " : "") + failed[i];
  return line + "\n";
}

}  // namespace

DiscIds LoggedDiscIds(const std::string& log) { return DiscOf(LogDiscSection(log).value_or("")).ids; }

Verification VerifyLog(const std::string& log, const std::string& folder, const AccurateRipLookup& lookup) {
  const LoggedDisc disc = DiscOf(LogDiscSection(log).value_or(""));
  EntryContext common{folder, false, false, 0, &lookup, {}};
  const std::vector<std::string> entries = LogTrackEntries(log);
  for (const std::string& entry : entries)
    if (const std::optional<std::uint32_t> crc = QuotedHex(EntryValue(entry, "copy CRC"))) common.copyCrcs.emplace(*crc, ListedNumber(entry));
  std::vector<EntryCheck> checks{LogCheck(log, disc)};
  for (EntryCheck& check : TrackChecks(log, disc, common)) checks.push_back(std::move(check));
  Verification verification;
  std::vector<std::string> failed;  // what does not hold, named
  for (const EntryCheck& check : checks) {
    verification.report += check.line + "\n";
    if (!check.holds) failed.push_back(check.name);
  }
  verification.report += "the log's verdict: " + YamlUnquoted(LogLineValue(log, "", "verdict").value_or("")).value_or("none") + "\n";
  verification.report += VerdictLine(failed, entries.size(), lookup.state);
  verification.holds = failed.empty();
  return verification;
}

int VerifyRip(const Arguments& args) {
  const std::string logPath = args.path.empty() ? std::string(kRipLogName) : args.path + "/" + kRipLogName;
  std::variant<std::string, int> read = ReadLog(logPath);
  if (const int* status = std::get_if<int>(&read)) return *status;
  const std::string& log = std::get<std::string>(read);
  platform::Result<AccurateRipLookup> lookup = LookUpAsAsked(args.accurateRipFile, args.fetchAccurateRip, LoggedDiscIds(log));
  if (!lookup.ok()) return Fail(lookup.error(), exit_status::kSetting);
  const Verification verification = VerifyLog(log, args.path, *lookup);
  const int printed = Print(verification.report);
  if (printed != exit_status::kComplete) return printed;
  return verification.holds ? exit_status::kComplete : exit_status::kFault;
}
