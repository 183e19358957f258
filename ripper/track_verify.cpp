#include "ripper/track_verify.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/files/output_files.h"
#include "ripper/disc_ids.h"
#include "ripper/earlier_rip_wav.h"
#include "ripper/file_sums.h"
#include "ripper/rip_log_fields.h"
#include "ripper/yaml_text.h"

namespace {

constexpr std::uint64_t kSectorBytes = 2352;

struct Findings {
  std::vector<std::string> problems;
  std::vector<std::string> held;  // what holds, for the line
};

std::string Unquoted(const std::string& value) { return YamlUnquoted(value).value_or(value); }

std::string PathIn(const EntryContext& context, const std::string& name) {
  return context.folder.empty() ? name : context.folder + "/" + name;
}

// A logged hex value against the one found: a problem when they differ (a null value claims nothing).
void Compare(Findings& f, const std::string& what, const std::string& logged, std::uint32_t found) {
  if (logged.empty() || logged == "null") return;
  if (QuotedHex(logged) != found) f.problems.push_back(what + " " + HexId(found) + ", the log says " + Unquoted(logged));
}

// The file's CRC-32 against the copy CRC and the decoded CRC the entry gives; whose audio it is
// when it is another entry's.
void CompareCrcs(Findings& f, const std::string& entry, const EntryContext& context, std::uint32_t crc) {
  const std::size_t before = f.problems.size();
  Compare(f, "CRC-32", EntryValue(entry, "copy CRC"), crc);
  if (f.problems.size() == before) Compare(f, "CRC-32", EntryValue(entry, "decoded CRC"), crc);
  if (f.problems.size() > before) {
    if (const auto other = context.copyCrcs.find(crc); other != context.copyCrcs.end()) {
      char whose[40];
      std::snprintf(whose, sizeof whose, " (the audio of track %02d)", other->second);
      f.problems.back() += whose;
    }
  } else {
    f.held.push_back("CRC-32 " + HexId(crc));
  }
}

// The file's format and layout against the entry's format, sample rate, bits, channels and sectors.
void CompareLayout(Findings& f, const std::string& entry, const files::AudioFileFacts& facts) {
  const std::string format = facts.format == files::AudioFileFormat::kFlac ? "FLAC" : "WAV";
  if (EntryValue(entry, "format") != format) f.problems.push_back("a " + format + " file, the log says " + EntryValue(entry, "format"));
  const struct {
    const char* key;
    std::uint64_t found;
  } fields[] = {{"sample rate", facts.sampleRate}, {"bits", facts.bits}, {"channels", facts.channels}};
  for (const auto& field : fields)
    if (EntryValue(entry, field.key) != std::to_string(field.found))
      f.problems.push_back(std::string(field.key) + " " + std::to_string(field.found) + ", the log says " + EntryValue(entry, field.key));
  const std::string sectors = EntryValue(entry, "sectors");
  if (facts.audioBytes != std::strtoull(sectors.c_str(), nullptr, 10) * kSectorBytes)
    f.problems.push_back(std::to_string(facts.audioBytes) + " bytes of audio (" + std::to_string(facts.audioBytes / kSectorBytes) +
                         " sectors" + (facts.audioBytes % kSectorBytes ? " and a part" : "") + "), the log says " + sectors + " sectors");
  else
    f.held.push_back(format + ", " + sectors + " sectors");
}

// The recomputed sums against the entry's, and with a response, the response's verdict on them.
void CompareAccurateRip(Findings& f, const std::string& entry, const EntryContext& context, const console::AccurateRipSums& sums) {
  const std::optional<console::AccurateRipSums> logged = EntrySums(entry);
  if (!logged) return;  // not a whole track as the rip summed it: no sums claimed
  if (!(*logged == sums)) {
    f.problems.push_back("AccurateRip v1 " + HexId(sums.v1) + " v2 " + HexId(sums.v2) + ", the log says v1 " + HexId(logged->v1) +
                         " v2 " + HexId(logged->v2));
    return;
  }
  f.held.push_back("AccurateRip v1 " + HexId(sums.v1) + " v2 " + HexId(sums.v2));
  if (!context.lookup || context.lookup->state == AccurateRipLookup::State::kNotAsked) return;
  const AccurateRipVerdict verdict = CheckTrack(*context.lookup, context.place, sums);
  const std::string claimed = Unquoted(EntryValue(entry, "AccurateRip"));
  // A match of another pressing took audio beyond the track's own (the rip read a margin): the
  // file alone cannot show it again.
  if (claimed.starts_with("accurate at pressing offset") && verdict.kind != AccurateRipVerdict::Kind::kAccurate)
    f.held.push_back("the response: " + DescribeVerdict(verdict) + " as the file lies; the log's " + claimed +
                     " is not checked again (it takes the audio beside the track)");
  else if (verdict.kind == AccurateRipVerdict::Kind::kNotAccurate ||
      (claimed.starts_with("accurate") && verdict.kind != AccurateRipVerdict::Kind::kAccurate))
    f.problems.push_back("the response: " + DescribeVerdict(verdict) + ", the log says " + claimed);
  else
    f.held.push_back("the response: " + DescribeVerdict(verdict));
}

// An exact copy as decoded (or why it does not decode): its layout, CRCs, MD5 and sums compared.
void CheckCopy(Findings& f, const std::string& entry, const EntryContext& context, const platform::Result<FileSums>& sums) {
  if (!sums.ok()) {
    f.problems.push_back(sums.error());
    return;
  }
  CompareLayout(f, entry, sums->facts);
  CompareCrcs(f, entry, context, sums->facts.audioCrc);
  const std::string md5 = EntryValue(entry, "FLAC MD5");
  if (!md5.empty() && md5 != "null" && Unquoted(md5) != files::Md5Hex(sums->facts.md5))
    f.problems.push_back("FLAC MD5 " + files::Md5Hex(sums->facts.md5) + ", the log says " + Unquoted(md5));
  if (sums->facts.sampleRate == 44100 && sums->facts.channels == 2) CompareAccurateRip(f, entry, context, sums->accurateRip);
}

// The lines of the entry's "32 kHz WAV:" section (a kept 32 kHz WAV beside an exact copy) at an
// entry's indent, so that EntryValue reads them; empty when it has none.
std::string Wav32Section(const std::string& entry) {
  const std::string head = "\n    32 kHz WAV:\n";
  const std::string text = "\n" + entry;
  std::size_t at = text.find(head);
  if (at == std::string::npos) return {};
  std::string lines;
  for (at += head.size(); text.compare(at, 6, "      ") == 0;) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines += text.substr(at + 2, end - at - 2) + "\n";
    at = end + 1;
  }
  return lines;
}

// A 32 kHz WAV sondrift wrote, as `claims` tells it (an entry's lines, or its 32 kHz WAV section
// at an entry's indent): the header's layout (sondrift's one header: 32 kHz, 16 bits, stereo)
// against the logged format, sample rate, bits and channels, its data's CRC-32 against the file
// CRC and the decoded CRC. `shown` heads each finding ("" for the track's own file).
void CheckWav32(Findings& f, const std::string& claims, const std::string& fileCrc, const std::string& path,
                const std::string& shown) {
  const std::optional<WavScan> wav = ScanSondriftWav(path);
  if (!wav) {
    f.problems.push_back(path + ": not a 32 kHz WAV file as sondrift writes one");
    return;
  }
  const std::size_t before = f.problems.size();
  const struct {
    const char* key;
    const char* found;
  } layout[] = {{"format", "WAV"}, {"sample rate", "32000"}, {"bits", "16"}, {"channels", "2"}};
  for (const auto& field : layout)  // a log before these lines claims none of them
    if (const std::string logged = EntryValue(claims, field.key); !logged.empty() && logged != field.found)
      f.problems.push_back(shown + field.key + " " + field.found + ", the log says " + logged);
  Compare(f, shown + "file CRC", fileCrc, wav->dataCrc);
  Compare(f, shown + "decoded CRC", EntryValue(claims, "decoded CRC"), wav->dataCrc);
  if (f.problems.size() == before) f.held.push_back(shown + "32 kHz WAV, file CRC " + HexId(wav->dataCrc));
  f.held.push_back("a 32 kHz file is checked against its logged file CRC only");
}

// The 32 kHz WAV an entry's section names beside its exact copy; its name when a claim of it
// does not hold.
std::optional<std::string> CheckKeptWav32(Findings& f, const std::string& entry, const EntryContext& context) {
  const std::string section = Wav32Section(entry);
  if (section.empty()) return std::nullopt;
  const std::optional<std::string> name = YamlUnquoted(EntryValue(section, "file"));
  const std::size_t before = f.problems.size();
  if (!name || name->empty() || name->find('/') != std::string::npos) {
    f.problems.push_back("the log names no 32 kHz WAV of this folder");
  } else if (const std::string path = PathIn(context, *name); files::KindAt(path) != files::PathKind::kRegularFile) {
    f.problems.push_back(*name + (files::KindAt(path) == files::PathKind::kAbsent ? ": missing" : ": not a regular file"));
  } else {
    CheckWav32(f, section, EntryValue(entry, "file CRC"), path, *name + ": ");
  }
  if (f.problems.size() == before) return std::nullopt;
  return name.value_or("?");
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

// The check with what was found told on its line.
EntryCheck Told(EntryCheck check, const Findings& f) {
  check.holds = f.problems.empty();
  check.line = check.name + (check.holds ? ": holds: " + Joined(f.held) : ": does not hold: " + Joined(f.problems));
  return check;
}

}  // namespace

std::string EntryName(const std::string& entry) { return EntryName(entry, YamlUnquoted(EntryValue(entry, "file")).value_or("?")); }

std::string EntryName(const std::string& entry, const std::string& files) {
  char number[16];
  std::snprintf(number, sizeof number, "track %02d", ListedNumber(entry));
  return std::string(number) + " (" + files + ")";
}

EntryCheck CheckEntry(const std::string& entry, const EntryContext& context) {
  const std::optional<std::string> file = YamlUnquoted(EntryValue(entry, "file"));
  EntryCheck check{EntryName(entry), false, ""};
  const std::string status = Unquoted(EntryValue(entry, "status"));
  Findings f;
  // A run that did not rip the track whole over a file left its audio beside it: the entry
  // describes that file.
  const std::string partialValue = EntryValue(entry, "partial file");
  const std::optional<std::string> partial = partialValue.empty() ? std::nullopt : YamlUnquoted(partialValue);
  const std::optional<std::string> described = partialValue.empty() ? file : partial;
  if (!described || described->empty() || described->find('/') != std::string::npos) {
    f.problems.push_back("the log names no file of this folder");
  } else if (status == "not ripped") {
    f.held.push_back("not ripped: no file claimed");
  } else if (const std::string path = PathIn(context, *described); files::KindAt(path) != files::PathKind::kRegularFile) {
    f.problems.push_back(*described + (files::KindAt(path) == files::PathKind::kAbsent ? ": missing" : ": not a regular file"));
  } else {
    if (partial) f.held.push_back("the log describes the partial file " + *partial);
    // A 32 kHz WAV's entry gives no format (logs before exact copies) or its own rate.
    const bool wav32 = EntryValue(entry, "format").empty() || EntryValue(entry, "sample rate") != "44100";
    if (wav32) {
      CheckWav32(f, entry, EntryValue(entry, "file CRC"), path, "");
    } else {
      CheckCopy(f, entry, context, SumAudioFile(path, context.firstAudio, context.lastAudio));
      const bool copyHolds = f.problems.empty();
      // The verdict names the files whose claims do not hold.
      if (const std::optional<std::string> wav = CheckKeptWav32(f, entry, context))
        check.name = EntryName(entry, copyHolds ? *wav : YamlUnquoted(EntryValue(entry, "file")).value_or("?") + ", " + *wav);
    }
    f.held.push_back(status);
  }
  return Told(std::move(check), f);
}

EntryCheck CheckDecoded(const std::string& entry, const EntryContext& context, const platform::Result<FileSums>& sums,
                        const std::string& name) {
  Findings f;
  const std::string status = Unquoted(EntryValue(entry, "status"));
  if (status == "not ripped") {
    f.held.push_back("not ripped: no file claimed");
  } else {
    CheckCopy(f, entry, context, sums);
    f.held.push_back(status);
  }
  return Told({name, false, ""}, f);
}
