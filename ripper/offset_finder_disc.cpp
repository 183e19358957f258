/*
 * Finds a drive's read offset by opening the disc with the correction set to 0, sliding the
 * checksums of its audio tracks over the shifts and keeping the shifts where two tracks agree with
 * an AccurateRip response. FindReadOffsets does the reading and matching for two callers.
 * FindRipReadOffset stops at the first agreement and turns a failure into text, so that a rip can
 * go on at offset 0, while FindOffsetRun reads the audio tracks to the end and answers with an
 * exit status.
 */
#include "ripper/offset_finder_disc.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "common/exit_status.h"
#include "ripper/arguments.h"
#include "ripper/disc_choice.h"
#include "ripper/disc_ids.h"
#include "ripper/drive_name.h"
#include "ripper/messages.h"
#include "ripper/offset_finder.h"
#include "ripper/track_margins.h"

// A track's samples are dropped once its sums are taken, so only one track's audio is held at a
// time. A failed read ends the search with that failure, whatever the tracks before it gave.
platform::Result<std::map<std::int32_t, std::set<std::size_t>>> FindReadOffsets(disc::Disc& disc, const Album& album,
                                                                               const AccurateRipLookup& lookup,
                                                                               bool firstFound) {
  // Places count data tracks too: with data first and two audio tracks after it, this holds 1 and
  // 2, and those numbers serve as entries of the submissions and as indexes into album.tracks.
  std::vector<std::size_t> audio;
  for (std::size_t i = 0; i < album.tracks.size(); ++i)
    if (album.tracks[i].audio) audio.push_back(i);
  std::vector<SlidTrack> slid;
  for (const std::size_t place : audio) {
    const platform::Result<std::vector<std::uint32_t>> samples = ReadTrackWithMargins(disc, album, place);
    if (!samples.ok()) return samples.failure();
    slid.push_back({place, SlidV1Sums(*samples, AccurateRipWindowOfTrack(album, place)), SlidFrame450Sums(*samples)});
    // One track cannot reach the two that AgreeingShifts asks for by default, so matching starts
    // at the second. Each later track is matched with all those before it, because the first pair
    // to agree may be the first and third.
    if (firstFound && slid.size() >= 2) {
      std::map<std::int32_t, std::set<std::size_t>> found = AgreeingShifts(slid, lookup.submissions);
      if (!found.empty()) return found;
    }
  }
  return AgreeingShifts(slid, lookup.submissions);
}

namespace {

// "read offset +48: tracks 01, 02" of `shift` and the album's tracks at `places`.
std::string OffsetAndTracks(const Album& album, std::int32_t shift, const std::set<std::size_t>& places) {
  // The longest start, at shift -5880, takes 12 + 5 + 9 = 26 characters and the closing null,
  // which fits; the buffer then serves again for each track number.
  char line[32];
  std::snprintf(line, sizeof line, "read offset %+d: tracks ", shift);
  std::string text = line;
  bool first = true;
  for (const std::size_t place : places) {
    std::snprintf(line, sizeof line, "%s%02d", first ? "" : ", ", album.tracks[place].number);
    text += line;
    first = false;
  }
  return text;
}

}  // namespace

std::string ReadOffsetsText(const Album& album, const std::map<std::int32_t, std::set<std::size_t>>& found) {
  std::string text;
  for (const auto& [shift, places] : found) text += OffsetAndTracks(album, shift, places) + " agree\n";
  if (found.size() > 1)
    text += "the tracks agree at " + std::to_string(found.size()) +
            " offsets: one is the drive's, the others a pressing's (the same audio shifted), which a "
            "response of this pressing tells apart\n";
  return text;
}

FoundReadOffset FindRipReadOffset(const platform::Settings& settings, const std::string& drive, const Album& album,
                                  const AccurateRipLookup& lookup) {
  const auto none = [](const std::string& why) { return FoundReadOffset{std::nullopt, why + ": read offset 0"}; };
  platform::Settings uncorrected = settings;
  uncorrected.readOffset = 0;  // the drive's own reads
  uncorrected.readOffsetSet = false;
  platform::Result<platform::OpenedDisc> opened = ChooseDisc(uncorrected, drive);
  if (!opened.ok()) return none("the read offset cannot be found: " + opened.error());
  if (!opened->disc) return none("the read offset cannot be found: there is no CD-ROM drive to read");
  const platform::Result<std::map<std::int32_t, std::set<std::size_t>>> found =
      FindReadOffsets(*opened->disc, album, lookup, true);
  if (!found.ok()) return none("the read offset cannot be found: " + found.error());
  if (found->empty()) return none("no read offset from -5880 to +5880 samples makes two tracks agree with the AccurateRip response");
  // Reading stopped at the first agreement, so a tie is not settled by further tracks. The map's
  // order lists the shifts ascending, as in "-12, +6".
  if (found->size() > 1) {
    std::string offsets;
    for (const auto& [shift, places] : *found) {
      char text[16];
      std::snprintf(text, sizeof text, "%s%+d", offsets.empty() ? "" : ", ", shift);
      offsets += text;
    }
    return none("the tracks agree with the AccurateRip response at read offsets " + offsets +
                ": one is a pressing's, which this response cannot tell apart from the drive's");
  }
  const auto& [shift, places] = *found->begin();
  return {shift, OffsetAndTracks(album, shift, places) + " agree with the AccurateRip response: found from the disc"};
}

int FindOffsetRun(const Arguments& args, const platform::Settings& settings, const Album& album) {
  platform::Result<AccurateRipLookup> lookup =
      LookUpAsAsked(args.accurateRipFile, args.fetchAccurateRip, AlbumDiscIds(album));
  if (!lookup.ok()) return Fail(lookup.error(), exit_status::kSetting);
  // A lookup can succeed and still hold no response; that ends the run here, before a drive is
  // opened.
  if (lookup->state != AccurateRipLookup::State::kHave)
    return Fail("no AccurateRip response for the disc: no read offset can be found", exit_status::kFault);
  platform::Settings uncorrected = settings;
  uncorrected.readOffset = 0;  // the drive's own reads
  platform::Result<platform::OpenedDisc> opened = ChooseDisc(uncorrected, args.path);
  if (!opened.ok()) return Fail(opened.error(), exit_status::kSetting);
  if (!opened->disc) return Fail("there is no CD-ROM drive to read", exit_status::kFault);
  // Without firstFound the remaining tracks are read too, so the printed lines name every audio
  // track that agrees at a shift.
  platform::Result<std::map<std::int32_t, std::set<std::size_t>>> found = FindReadOffsets(*opened->disc, album, *lookup);
  if (!found.ok()) return Fail(found.error(), exit_status::kFault);
  if (found->empty())
    return Fail("no read offset from -5880 to +5880 samples makes two tracks agree with the response", exit_status::kFault);
  return Print(SourceText(album) + "\n" + ReadOffsetsText(album, *found));
}
