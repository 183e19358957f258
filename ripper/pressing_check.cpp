/*
 * Judges a missed track again from a second read. A track goes through opening, reading with
 * margins, a comparison with the rip's sums and the search over shifts; a step that fails hands
 * back the verdict it came with. Once the tracks have their verdicts, these are compared to see
 * whether one shift explains the whole disc.
 */
#include "ripper/pressing_check.h"

#include <cstdio>
#include <string>

#include "ripper/disc_choice.h"
#include "ripper/messages.h"
#include "ripper/offset_finder.h"
#include "ripper/pressing.h"
#include "ripper/track_margins.h"

namespace {

// Both sums of the track at the drive's offset (shift 0) of samples read with margins.
console::AccurateRipSums SumsAtDrivesOffset(const std::vector<std::uint32_t>& samples, platform::AccurateRipWindow window) {
  // The margins are cut off both ends, since the rip's sums cover the track alone.
  platform::AccurateRipSums sums;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples.data() + kMostShift);
  platform::UpdateAccurateRip(sums, std::span<const std::uint8_t>(bytes, (samples.size() - 2 * kMostShift) * 4), 1,
                              window);
  return {sums.V1(), sums.V2()};
}

std::string TrackName(const AlbumTrack& track) {
  char name[16];
  std::snprintf(name, sizeof name, "track %02d", track.number);
  return name;
}

}  // namespace

PressingDisc RunsDisc(const platform::Settings& settings, const std::string& drive) {
  // The settings are held by reference but the drive's name by copy, so the name passed in may go
  // before the opener is called.
  return [&settings, drive]() -> platform::Result<std::unique_ptr<disc::Disc>> {
    platform::Result<platform::OpenedDisc> opened = ChooseDisc(settings, drive);
    if (!opened.ok()) return opened.failure();
    // Opening can succeed without giving a disc; that becomes a failure here, so callers may use
    // the pointer of an ok result.
    if (!opened->disc) return platform::Failure{"there is no disc to read"};
    return std::move(opened->disc);
  };
}

AccurateRipVerdict CheckPressing(const PressingDisc& open, const Album& album, std::size_t place,
                                 const AccurateRipLookup& lookup, const console::AccurateRipSums& sums,
                                 const AccurateRipVerdict& verdict, std::span<const std::int32_t> otherTracksAt) {
  // Checked before the disc is opened, so a track with another verdict costs no read.
  if (verdict.kind != AccurateRipVerdict::Kind::kNotAccurate || place >= album.tracks.size()) return verdict;
  const AlbumTrack& track = album.tracks[place];
  platform::Result<std::unique_ptr<disc::Disc>> disc = open();
  // A failure to open is carried over as a failed read, so the one branch below tells both.
  platform::Result<std::vector<std::uint32_t>> samples =
      disc.ok() ? ReadTrackWithMargins(**disc, album, place) : platform::Result<std::vector<std::uint32_t>>(disc.failure());
  if (!samples.ok()) {
    Tell(TrackName(track) + ": not read again for another pressing: " + samples.error());
    return verdict;
  }
  const platform::AccurateRipWindow window = AccurateRipWindowOfTrack(album, place);
  // This must come before the search: a match found in audio other than the rip's would say
  // nothing about the file.
  if (const console::AccurateRipSums again = SumsAtDrivesOffset(*samples, window);
      again != sums) {
    Tell(TrackName(track) + ": read again for another pressing, its audio is not the rip's: no pressing looked for");
    return verdict;
  }
  // `place` serves as the index into the album and into each submission's tracks, so both must
  // list the tracks in the same order.
  const std::optional<PressingMatch> match = FindPressing(*samples, window, lookup.submissions, place, otherTracksAt);
  if (!match) return verdict;
  return {AccurateRipVerdict::Kind::kAccurate, match->version, match->confidence, match->shift};
}

std::optional<std::int32_t> DiscPressing(const std::vector<AccurateRipVerdict>& verdicts) {
  if (verdicts.empty()) return std::nullopt;
  // The first track sets the shift and the others must agree: +12, 0, +12 gives none at the
  // second. The loop takes in the first track too, for its kind has not been checked yet.
  const std::int32_t shift = verdicts.front().pressing;
  for (const AccurateRipVerdict& v : verdicts)
    if (v.kind != AccurateRipVerdict::Kind::kAccurate || v.pressing != shift) return std::nullopt;
  return shift != 0 ? std::optional(shift) : std::nullopt;
}

std::string DiscPressingText(std::int32_t shift) {
  char text[128];
  // The offset keeps its sign and the distance drops it: -12 gives "-12" and "12". At +5880 the
  // text has 110 characters, within the buffer.
  std::snprintf(text, sizeof text,
                "every track accurate at pressing offset %+d: another pressing of the disc, or a read offset %d "
                "samples off",
                shift, shift < 0 ? -shift : shift);
  return text;
}
