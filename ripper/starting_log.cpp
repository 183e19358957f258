#include "ripper/starting_log.h"

#include <ctime>
#include <vector>

#include "ripper/arguments.h"
#include "ripper/disc_ids.h"

namespace {

// Now, in ISO 8601 UTC.
std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// The table of contents the disc IDs are computed from (a hidden track before track 1 is none).
std::vector<TocTrack> TocOf(const Album& album) {
  std::vector<TocTrack> toc;
  for (const AlbumTrack& track : album.tracks)
    if (track.number > 0) toc.push_back({track.start, track.audio});
  return toc;
}

}  // namespace

RipLog StartingLog(const Album& album, const std::string& drive, const RipPlan& plan, const RipDriveModel& model,
                   std::int32_t readOffset) {
  RipLog log;
  log.album = &album;
  log.ids = ComputeDiscIds(TocOf(album), album.leadOut);
  log.settings = {kVersion, Now(), drive, model.description, readOffset, plan};
  return log;
}
