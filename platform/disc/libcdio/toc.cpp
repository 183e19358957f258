/*
 * Builds a checked table of contents and catalog number from an open libcdio handle. The track
 * range and the lead-out are settled first, because each start is then compared with the track
 * before it and with the lead-out. Only a start that passes gets its control nibble and joins the
 * list, so a returned list is strictly ascending and ends before the lead-out. A failed check ends
 * the read with its reason, while an unusable catalog number just comes back empty.
 */
#include "platform/disc/libcdio/toc.h"

#include <algorithm>

namespace disc {
namespace {

// The control nibble of libcdio's track t.
std::uint8_t ControlOf(CdIo_t* cdio, track_t t) {
  // Bits are only ever added, so a flag libcdio reports as anything but true leaves its bit clear.
  // A data track that may be copied gets 0x04 | 0x02 = 0x06.
  std::uint8_t control = 0;
  if (cdio_get_track_format(cdio, t) != TRACK_FORMAT_AUDIO) control |= 0x04;
  if (cdio_get_track_copy_permit(cdio, t) == CDIO_TRACK_FLAG_TRUE) control |= 0x02;
  if (cdio_get_track_preemphasis(cdio, t) == CDIO_TRACK_FLAG_TRUE) control |= 0x01;
  if (cdio_get_track_channels(cdio, t) == 4) control |= 0x08;
  return control;
}

std::string CatalogNumber(CdIo_t* cdio) {
  char* mcn = cdio_get_mcn(cdio);
  if (!mcn) return "";
  // Copied first, because cdio_free releases the string libcdio handed over.
  const std::string s = mcn;
  cdio_free(mcn);
  const bool digits = std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  // The length test is needed as well: all_of holds for an empty string, and 12 digits would pass
  // it too.
  return s.size() == 13 && digits ? s : "";
}

}  // namespace

platform::Result<LibcdioContents> ReadLibcdioContents(CdIo_t* cdio, int trackOffset, const std::string& pastTheEnd) {
  const track_t cdioFirst = cdio_get_first_track_num(cdio);
  const track_t count = cdio_get_num_tracks(cdio);
  if (cdioFirst == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
    return platform::Failure{"it holds no tracks"};
  // With libcdio counting from 1, an offset of 4 and 3 tracks give 5 to 7. The sum stays an int
  // until the range check, so the narrowing to 8 bits further down loses nothing.
  const int first = cdioFirst + trackOffset;
  if (first < 1 || first + count - 1 > 99)
    return platform::Failure{"its track numbers " + std::to_string(first) + " to " + std::to_string(first + count - 1) +
                   " lie outside 1 to 99"};
  LibcdioContents contents;
  TableOfContents& toc = contents.toc;
  toc.firstTrack = static_cast<std::uint8_t>(first);
  toc.lastTrack = static_cast<std::uint8_t>(first + count - 1);
  toc.leadOut = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
  if (toc.leadOut == CDIO_INVALID_LSN) return platform::Failure{"it has no lead-out"};
  for (int t = toc.firstTrack; t <= toc.lastTrack; ++t) {
    // libcdio is asked by its own number, while the table and the messages carry the shifted one.
    const track_t own = static_cast<track_t>(t - trackOffset);
    const lsn_t start = cdio_get_track_lsn(cdio, own);
    if (start == CDIO_INVALID_LSN) return platform::Failure{"track " + std::to_string(t) + " has no start"};
    if (start < 0)
      return platform::Failure{"track " + std::to_string(t) + " starts at sector " + std::to_string(start) + ", before the disc"};
    if (!toc.tracks.empty() && start <= toc.tracks.back().start)
      return platform::Failure{"track " + std::to_string(t) + " starts at sector " + std::to_string(start) +
                     ", not after track " + std::to_string(t - 1) + " at sector " +
                     std::to_string(toc.tracks.back().start)};
    if (start >= toc.leadOut)
      return platform::Failure{"track " + std::to_string(t) + " starts at sector " + std::to_string(start) +
                     ", but the disc ends at sector " + std::to_string(toc.leadOut) + pastTheEnd};
    toc.tracks.push_back(TrackInfo{static_cast<std::uint8_t>(t), start, ControlOf(cdio, own)});
  }
  contents.mcn = CatalogNumber(cdio);
  return contents;
}

}  // namespace disc
