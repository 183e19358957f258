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

}  // namespace

int VerifyRip(const Arguments& args) {
  const std::string logPath = args.path.empty() ? std::string(kRipLogName) : args.path + "/" + kRipLogName;
  std::variant<std::string, int> read = ReadLog(logPath);
  if (const int* status = std::get_if<int>(&read)) return *status;
  const std::string& log = std::get<std::string>(read);
  const LoggedDisc disc = DiscOf(LogDiscSection(log).value_or(""));
  platform::Result<AccurateRipLookup> lookup = LookUpAsAsked(args.accurateRipFile, args.fetchAccurateRip, disc.ids);
  if (!lookup.ok()) return Fail(lookup.error(), exit_status::kSetting);

  std::vector<std::string> failed;  // what does not hold, named
  std::string out;
  std::vector<std::string> logProblems;
  for (const std::optional<std::string>& problem : {DigestProblem(log), IdsProblem(disc)})
    if (problem) logProblems.push_back(*problem);
  out += std::string(kRipLogName) + (logProblems.empty() ? ": holds: its SHA-256 line, its disc IDs" : ": does not hold: ");
  for (std::size_t i = 0; i < logProblems.size(); ++i) out += (i ? "; " : "") + logProblems[i];
  out += "\n";
  if (!logProblems.empty()) failed.push_back(kRipLogName);

  const std::vector<std::string> entries = LogTrackEntries(log);
  EntryContext common{args.path, false, false, 0, &lookup.value(), {}};
  for (const std::string& entry : entries)
    if (const std::optional<std::uint32_t> crc = QuotedHex(EntryValue(entry, "copy CRC"))) common.copyCrcs.emplace(*crc, ListedNumber(entry));
  for (const std::string& entry : entries) {
    const int number = ListedNumber(entry);
    std::optional<EntryContext> context = ContextOf(number, disc, common);
    EntryCheck check = context ? CheckEntry(entry, *context) : EntryCheck{"track " + std::to_string(number), false, ""};
    if (!context) check.line = check.name + ": does not hold: the disc the log tells has no such audio track";
    out += check.line + "\n";
    if (!check.holds) failed.push_back(check.name);
  }
  out += "the log's verdict: " + YamlUnquoted(LogLineValue(log, "", "verdict").value_or("")).value_or("none") + "\n";
  if (failed.empty()) {
    const AccurateRipLookup::State state = lookup->state;
    out += "verified: every claim of " + std::string(kRipLogName) + " holds (" + std::to_string(entries.size()) + " track" +
           (entries.size() == 1 ? "" : "s") +
           (state == AccurateRipLookup::State::kNotAsked       ? "; AccurateRip verdicts not checked again: no response given)\n"
            : state == AccurateRipLookup::State::kNotInDatabase ? "; the disc is not in AccurateRip's database)\n"
                                                                : "; checked against AccurateRip's response)\n");
  } else {
    out += "not verified: does not hold: ";
    for (std::size_t i = 0; i < failed.size(); ++i) out += (i ? ", " : "") + failed[i];
    out += "\n";
  }
  const int printed = Print(out);
  if (printed != exit_status::kComplete) return printed;
  return failed.empty() ? exit_status::kComplete : exit_status::kFault;
}
