/*
 * Loads a FLAC file's metadata into a libFLAC chain, walks its blocks in order and converts the
 * first CUESHEET it meets. SheetOf copies the fields out while the chain, which owns the block, is
 * still alive; both libFLAC objects are freed on every return.
 */
#include "platform/files/flac_cue_read.h"

#include <FLAC/metadata.h>

#include <cstring>
#include <memory>

namespace files {
namespace {

constexpr unsigned kLeadOutTrack = 170;

struct ChainDelete {
  void operator()(FLAC__Metadata_Chain* chain) const { FLAC__metadata_chain_delete(chain); }
};
struct IteratorDelete {
  void operator()(FLAC__Metadata_Iterator* it) const { FLAC__metadata_iterator_delete(it); }
};

// The sheet a CUESHEET block holds.
FlacCueSheet SheetOf(const FLAC__StreamMetadata_CueSheet& cue) {
  FlacCueSheet sheet;
  // The length is bounded by the array, so text that fills it without a NUL is not read past its
  // end.
  sheet.catalog.assign(cue.media_catalog_number, strnlen(cue.media_catalog_number, sizeof cue.media_catalog_number));
  sheet.leadIn = cue.lead_in;
  for (unsigned i = 0; i < cue.num_tracks; ++i) {
    const FLAC__StreamMetadata_CueSheet_Track& t = cue.tracks[i];
    if (t.number == kLeadOutTrack) {
      sheet.leadOut = t.offset;
      continue;
    }
    FlacCueTrack track;
    track.offset = t.offset;
    track.number = t.number;
    track.isrc.assign(t.isrc, strnlen(t.isrc, sizeof t.isrc));
    // In libFLAC a track type of 0 is audio, 1 is not.
    track.audio = t.type == 0;
    track.preEmphasis = t.pre_emphasis != 0;
    // Index offsets stay relative to their track's offset, as libFLAC gives them.
    for (unsigned k = 0; k < t.num_indices; ++k) track.indices.push_back({t.indices[k].offset, t.indices[k].number});
    sheet.tracks.push_back(std::move(track));
  }
  return sheet;
}

}  // namespace

platform::Result<std::optional<FlacCueSheet>> ReadFlacCueSheet(const std::string& path) {
  const std::unique_ptr<FLAC__Metadata_Chain, ChainDelete> chain(FLAC__metadata_chain_new());
  // Declared after the chain, so destroyed before the chain it points into.
  const std::unique_ptr<FLAC__Metadata_Iterator, IteratorDelete> it(FLAC__metadata_iterator_new());
  if (!chain || !it) return platform::Failure{"out of memory"};
  if (!FLAC__metadata_chain_read(chain.get(), path.c_str()))
    return platform::Failure{FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status(chain.get())]};
  FLAC__metadata_iterator_init(it.get(), chain.get());
  // The test comes last because the iterator already stands on the first block after init.
  do {
    if (FLAC__metadata_iterator_get_block_type(it.get()) == FLAC__METADATA_TYPE_CUESHEET)
      return std::optional<FlacCueSheet>(SheetOf(FLAC__metadata_iterator_get_block(it.get())->data.cue_sheet));
  } while (FLAC__metadata_iterator_next(it.get()));
  return std::optional<FlacCueSheet>();
}

}  // namespace files
