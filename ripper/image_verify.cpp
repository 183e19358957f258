#include "ripper/image_verify.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "platform/accuraterip.h"
#include "platform/crc32.h"
#include "platform/files/output_files.h"
#include "ripper/image_cue_check.h"
#include "ripper/rip_log_fields.h"
#include "ripper/yaml_text.h"

namespace {

constexpr std::uint64_t kSectorBytes = 2352;
constexpr std::uint64_t kSampleBytes = 4;

std::uint64_t Sectors(const std::string& entry, const char* key) {
  return std::strtoull(EntryValue(entry, key).c_str(), nullptr, 10);
}

// The running sums of one part of the image: the bytes [from, from + bytes) of its audio.
class PartSums {
 public:
  PartSums(std::uint64_t from, std::uint64_t bytes, const EntryContext& context)
      : from_(from), bytes_(bytes),
        window_(platform::AccurateRipWindowOf(static_cast<std::uint32_t>(bytes / kSampleBytes), context.firstAudio,
                                              context.lastAudio)) {}

  // Folds what of the image's audio `piece`, which starts at byte `at`, lies in the part.
  void Take(std::span<const std::uint8_t> piece, std::uint64_t at) {
    const std::uint64_t lo = std::max(at, from_), hi = std::min(at + piece.size(), from_ + bytes_);
    if (lo >= hi) return;
    const std::span<const std::uint8_t> mine = piece.subspan(lo - at, hi - lo);
    crc_ = platform::UpdateCrc32(crc_, mine);
    platform::UpdateAccurateRip(sums_, mine, static_cast<std::uint32_t>((lo - from_) / kSampleBytes + 1), window_);
    taken_ += mine.size();
  }

  // The part as a file of its own would give it, of the image's format.
  FileSums Sums(const files::AudioFileFacts& image) const {
    files::AudioFileFacts facts = image;
    facts.audioBytes = taken_;
    facts.audioCrc = crc_;
    facts.md5 = {};
    return {facts, {sums_.V1(), sums_.V2()}};
  }

 private:
  std::uint64_t from_, bytes_;
  platform::AccurateRipWindow window_;
  std::uint32_t crc_ = 0;
  platform::AccurateRipSums sums_;
  std::uint64_t taken_ = 0;
};

// The image's check with its CUESHEET block's findings told on its line too.
EntryCheck WithCueSheet(EntryCheck check, const CueSheetFindings& cue) {
  std::string told;
  for (const std::string& problem : cue.problems) told += (told.empty() ? "" : "; ") + problem;
  if (told.empty()) {
    if (check.holds) check.line += "; " + cue.held;
  } else if (check.holds) {
    check.holds = false;
    check.line = check.name + ": does not hold: " + told;
  } else {
    check.line += "; " + told;
  }
  return check;
}

}  // namespace

std::vector<EntryCheck> CheckImage(const std::string& section, const std::string& disc, const std::vector<ImagePart>& parts,
                                   const std::string& folder) {
  const std::optional<std::string> name = YamlUnquoted(LogLineValue(section, "  - ", "file").value_or(""));
  const std::string shown = "image (" + name.value_or("?") + ")";
  const std::uint64_t imageStart = Sectors(section, "start");
  std::vector<PartSums> sums;
  for (const ImagePart& part : parts) {
    const std::uint64_t start = Sectors(part.entry, "start");
    sums.emplace_back(start >= imageStart ? (start - imageStart) * kSectorBytes : 0, Sectors(part.entry, "sectors") * kSectorBytes,
                      part.context);
  }
  platform::Result<FileSums> whole = platform::Failure{"the log names no file of this folder"};
  std::optional<CueSheetFindings> cue;  // none when there is no file to read it from
  if (name && !name->empty() && name->find('/') == std::string::npos) {
    const std::string path = folder.empty() ? *name : folder + "/" + *name;
    if (files::KindAt(path) != files::PathKind::kRegularFile) {
      whole = platform::Failure{*name + (files::KindAt(path) == files::PathKind::kAbsent ? ": missing" : ": not a regular file")};
    } else {
      cue = CheckCueSheet(disc, section, path);
      std::uint64_t at = 0;
      // The image's own sums are logged only where it is one track (the disc's first and last).
      whole = SumAudioFile(path, true, true, [&](std::span<const std::uint8_t> piece) {
        for (PartSums& part : sums) part.Take(piece, at);
        at += piece.size();
      });
    }
  }
  std::vector<EntryCheck> checks;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const platform::Result<FileSums> part = whole.ok() ? platform::Result<FileSums>(sums[i].Sums(whole->facts)) : whole.failure();
    checks.push_back(CheckDecoded(parts[i].entry, parts[i].context, part, EntryName(parts[i].entry)));
  }
  EntryCheck image = CheckDecoded(section, EntryContext{folder, false, false, 0, nullptr, {}}, whole, shown);
  checks.push_back(cue ? WithCueSheet(std::move(image), *cue) : std::move(image));
  return checks;
}
