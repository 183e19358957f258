/*
 * Collects a disc's text by asking libcdio for each field in turn; a field it does not have
 * becomes an empty string, so there is one entry for each track asked for.
 */
#include "platform/disc/libcdio/text.h"

#include <cdio/cdtext.h>
#include <cdio/track.h>

namespace disc {
namespace {

std::string Field(const cdtext_t* text, cdtext_field_t field, track_t track) {
  if (!text) return {};
  const char* value = cdtext_get_const(text, field, track);
  return value ? value : "";
}

std::string Isrc(CdIo_t* cdio, track_t track) {
  char* isrc = cdio_get_track_isrc(cdio, track);
  if (!isrc) return {};
  std::string s = isrc;
  // The caller owns the string libcdio returns, so it is freed once copied.
  cdio_free(isrc);
  return s;
}

}  // namespace

DiscText ReadLibcdioText(CdIo_t* cdio, int first, int last, int trackOffset) {
  DiscText disc;
  const cdtext_t* text = cdio_get_cdtext(cdio);
  // Track 0 stands for the disc as a whole.
  disc.title = Field(text, CDTEXT_FIELD_TITLE, 0);
  disc.performer = Field(text, CDTEXT_FIELD_PERFORMER, 0);
  for (int t = first; t <= last; ++t) {
    // With a trackOffset of 3, the disc's track 4 is libcdio's track 1.
    const auto track = static_cast<track_t>(t - trackOffset);
    disc.tracks.push_back(TrackText{Field(text, CDTEXT_FIELD_TITLE, track),
                                    Field(text, CDTEXT_FIELD_PERFORMER, track), Isrc(cdio, track)});
  }
  return disc;
}

}  // namespace disc
