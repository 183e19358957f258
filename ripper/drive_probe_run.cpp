/*
 * Runs the drive analysis from the opened disc to the printed lines. AnalyzeRun first settles what
 * can fail without the drive (an album with no audio, an AccurateRip lookup), then opens the disc
 * and hands it to ProbeText, which gathers the findings in a fixed order. The read offset comes
 * last, from matching the tracks against the lookup. A finding that could not be measured is still
 * a line of the text, while a disc that cannot be opened ends the run with a status.
 */
#include "ripper/drive_probe_run.h"

#include <chrono>
#include <cstdio>

#include "common/exit_status.h"
#include "platform/disc/demo_disc.h"
#include "platform/disc/disc_factory.h"
#include "ripper/accuraterip_lookup.h"
#include "ripper/arguments.h"
#include "ripper/disc_ids.h"
#include "ripper/drive_name.h"
#include "ripper/messages.h"
#include "ripper/offset_finder_disc.h"

namespace {

using probe::Finding;
using probe::Sureness;

// `places` are indexes into album.tracks, not track numbers, so each is looked up for the number
// printed. The set gives them in ascending order.
std::string Tracks(const Album& album, const std::set<std::size_t>& places) {
  std::string text;
  for (const std::size_t place : places) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", album.tracks[place].number);
    text += (text.empty() ? "" : ", ") + std::string(number);
  }
  return text;
}

// The plus sign is written out, so that 6 reads "+6" and cannot be taken for a size.
std::string Signed(std::int32_t offset) {
  char text[16];
  std::snprintf(text, sizeof text, "%+d", offset);
  return text;
}

// Tells apart a lookup never asked for, a disc the database lacks, tracks that failed to read and
// a search that matched nothing, so that the line says why no offset stands there.
Finding OffsetFinding(disc::Disc& disc, const Album& album, const AccurateRipLookup& lookup) {
  const std::string topic = "read offset";
  if (lookup.state == AccurateRipLookup::State::kNotAsked)
    return {topic, "not measured", "no AccurateRip response given: --accuraterip FILE or --fetch-accuraterip gives one", Sureness::kSure};
  if (lookup.state == AccurateRipLookup::State::kNotInDatabase)
    return {topic, "not measured", "AccurateRip has no response for the disc", Sureness::kSure};
  const platform::Result<std::map<std::int32_t, std::set<std::size_t>>> found = FindReadOffsets(disc, album, lookup);
  if (!found.ok()) return {topic, "not measured", "reading the tracks: " + found.error(), Sureness::kUnsure};
  if (found->empty())
    return {topic, "not found", "no offset from -5880 to +5880 samples makes two tracks agree with the AccurateRip response",
            Sureness::kSure};
  if (found->size() == 1) {
    const auto& [offset, places] = *found->begin();
    return {topic, Signed(offset), "tracks " + Tracks(album, places) + " agree with the AccurateRip response there", Sureness::kSure};
  }
  std::string offsets, how;
  // Several offsets can each match some tracks, and nothing here picks between them, so all are
  // named and the finding is just likely. With tracks 1 and 2 at -24 and track 3 at +6 the result
  // is "-24 or +6", in the map's ascending order.
  for (const auto& [offset, places] : *found) {
    offsets += (offsets.empty() ? "" : " or ") + Signed(offset);
    how += (how.empty() ? "tracks " : ", tracks ") + Tracks(album, places) + " agree at " + Signed(offset);
  }
  return {topic, offsets, how + ": one is the drive's, the others a pressing's", Sureness::kLikely};
}

// A steady clock never steps back, so the unsigned differences the cache timing takes between two
// calls cannot wrap.
std::uint64_t SteadyNanoseconds() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// "none", "demo" and "auto" are matched after the path has replaced the setting, so they mean the
// same given either way. Anything else is opened as a path.
platform::Result<std::unique_ptr<disc::Disc>> OpenProbedDisc(const platform::Settings& settings, const std::string& path,
                                                             const RipDriveModel& model) {
  const std::string drive = path.empty() ? settings.drive : path;
  std::unique_ptr<disc::Disc> disc;
  if (drive == "none") return platform::Failure{"there is no CD-ROM drive to analyze"};
  if (drive == "demo") {
    disc = std::make_unique<disc::DemoDisc>();
  } else if (drive == "auto") {
    disc = disc::OpenFirstHardwareDrive();
    if (!disc) return platform::Failure{"auto: no CD-ROM drive found"};
  } else {
    platform::Result<std::unique_ptr<disc::Disc>> opened = disc::OpenDiscPath(drive);
    if (!opened.ok()) return platform::Failure{drive + ": " + opened.error()};
    disc = std::move(opened).value();
  }
  if (model.description.empty()) return disc;
  // The file list is taken before the disc is moved into the model: after the move the pointer is
  // null, and within one call the order of the arguments is not fixed.
  const std::vector<std::string> files = disc->FilesReadFrom();
  platform::Result<std::unique_ptr<disc::Disc>> modelled = disc::WrapInDriveModel(std::move(disc), model.description, files);
  if (!modelled.ok()) return platform::Failure{std::string(setting_name::kDriveModel) + ": " + modelled.error()};
  return modelled;
}

std::string ProbeText(disc::Disc& disc, const Album& album, bool modelled, const AccurateRipLookup& lookup,
                      const probe::Clock& clock) {
  std::string text = SourceText(album) + (modelled ? ", behind the drive model" : "") + "\n";
  // With no device node the album came from an image or the built-in disc, where cache and
  // pointers have nothing to measure. A drive model in front brings both back, so `modelled` takes
  // the measuring branch even then.
  if (!modelled && album.deviceNode.empty()) {
    const std::string what = album.image.empty() ? "the built-in disc" : "an image";
    text += probe::FindingLine({"cache", "none", what + " is read from memory or its file, the same bytes every time", Sureness::kSure});
    text += probe::FindingLine({"C2 pointers", "none given", what + " holds none", Sureness::kSure});
  } else {
    const probe::Area area = probe::AudioArea(album);
    // The comparison must come before the three findings below: the cache finding takes its
    // witness sector from it and continues its walk where the comparison's reads stopped.
    const probe::Comparison comparison = probe::CompareReads(disc, area);
    text += probe::FindingLine(probe::VaryingFinding(comparison));
    text += probe::FindingLine(probe::CacheFinding(disc, area, comparison, clock));
    text += probe::FindingLine(probe::C2Finding(comparison));
  }
  for (const Finding& finding : probe::BeforeTrackOne(disc, album)) text += probe::FindingLine(finding);
  return text + probe::FindingLine(OffsetFinding(disc, album, lookup));
}

int AnalyzeRun(const Arguments& args, const platform::Settings& settings, const RipDriveModel& model, const Album& album) {
  const probe::Area area = probe::AudioArea(album);
  // An empty area would leave the comparison no sectors to read.
  if (area.end <= area.first) return Fail("the disc has no audio tracks", exit_status::kFault);
  // Left as it is when neither a file nor a fetch was asked for, which the offset finding reports
  // as no response given.
  AccurateRipLookup lookup;
  if (!args.accurateRipFile.empty() || args.fetchAccurateRip) {
    platform::Result<AccurateRipLookup> found =
        LookUpAsAsked(args.accurateRipFile, args.fetchAccurateRip, AlbumDiscIds(album));
    if (!found.ok()) return Fail(found.error(), exit_status::kSetting);
    lookup = std::move(found).value();
  }
  platform::Result<std::unique_ptr<disc::Disc>> disc = OpenProbedDisc(settings, args.path, model);
  if (!disc.ok()) return Fail(disc.error(), exit_status::kSetting);
  return Print(ProbeText(**disc, album, !model.description.empty(), lookup, SteadyNanoseconds));
}
