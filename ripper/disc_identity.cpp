/*
 * Tells whether two readings of a disc's table of contents agree, and where they first part.
 * DiscStillThere opens the drive and reads the album afresh, then hands it to SameDisc; a failure
 * at either earlier stage becomes a reason of its own.
 */
#include "ripper/disc_identity.h"

#include "ripper/disc_choice.h"

platform::Status SameDisc(const Album& first, const Album& now) {
  const platform::Failure other{"the drive holds another disc than the one this rip began with"};
  // Checked before the loop, which indexes both track lists by the first album's count: a shorter
  // list would be read past its end.
  if (now.tracks.size() != first.tracks.size())
    return platform::Failure{other.reason + " (" + std::to_string(now.tracks.size()) + " tracks, not " +
                             std::to_string(first.tracks.size()) + ")"};
  for (std::size_t i = 0; i < first.tracks.size(); ++i) {
    const AlbumTrack& a = first.tracks[i];
    const AlbumTrack& b = now.tracks[i];
    if (a.number != b.number || a.start != b.start || a.control != b.control)
      return platform::Failure{other.reason + " (its track " + (b.number < 10 ? "0" : "") + std::to_string(b.number) +
                               " differs)"};
  }
  if (now.leadOut != first.leadOut) return platform::Failure{other.reason + " (its lead-out differs)"};
  if (now.catalog != first.catalog) return platform::Failure{other.reason + " (its catalog number differs)"};
  return platform::Status::Ok();
}

platform::Status DiscStillThere(const Album& first, const platform::Settings& settings, const std::string& driveSetting) {
  platform::Result<platform::OpenedDisc> opened = ChooseDisc(settings, driveSetting);
  if (!opened.ok()) return platform::Failure{"cannot open the disc again: " + opened.error()};
  // Opening can succeed and still yield no disc, so this must come before the dereference below.
  if (!opened->disc) return platform::Failure{"the drive is gone"};
  const platform::Result<Album> now = ReadAlbum(*opened->disc);
  if (!now.ok()) return platform::Failure{"the disc is gone: " + now.error()};
  return SameDisc(first, *now);
}
