// What the image fuzz targets do with a disc image once it is written: open it as the program
// does, and when it opens, read its table of contents, its catalog number, its CD-TEXT and
// ISRCs, each track's pregap and a few sectors of each track (its first, its last, its pregap's
// first) and across each session's lead-out.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/disc/disc_factory.h"

inline void OpenAndReadImage(const std::string& path) {
  platform::Result<std::unique_ptr<disc::Disc>> disc = disc::OpenDiscPath(path);
  if (!disc.ok()) return;
  disc::TableOfContents toc;
  if (!(*disc)->ReadToc(toc).ok()) return;
  (void)(*disc)->MediaCatalogNumber();
  (void)(*disc)->ReadText();
  std::vector<std::uint8_t> sectors(2 * disc::kRawSectorBytes);
  for (std::size_t t = 0; t < toc.tracks.size(); ++t) {
    const std::int32_t end = t + 1 < toc.tracks.size() ? toc.tracks[t + 1].start : toc.leadOut;
    for (const std::int32_t first : {toc.tracks[t].start, end - 1}) (void)(*disc)->ReadSectors(first, 2, sectors);
    const std::int32_t pregap = (*disc)->PregapStart(toc.tracks[t].number);
    if (pregap >= 0) (void)(*disc)->ReadSectors(pregap, 1, sectors);
  }
  for (const std::int32_t leadOut : toc.sessionLeadOuts) (void)(*disc)->ReadSectors(leadOut - 1, 2, sectors);
  (void)(*disc)->ReadSectors(toc.leadOut - 1, 1, sectors);
}
