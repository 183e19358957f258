#include "platform/files/flac_tags.h"

#include <FLAC/metadata.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace files {
namespace {

constexpr unsigned kPadding = 4096;  // room for a later retagging in place

struct ChainDelete {
  void operator()(FLAC__Metadata_Chain* chain) const { FLAC__metadata_chain_delete(chain); }
};
struct IteratorDelete {
  void operator()(FLAC__Metadata_Iterator* it) const { FLAC__metadata_iterator_delete(it); }
};
struct ObjectDelete {
  void operator()(FLAC__StreamMetadata* object) const { FLAC__metadata_object_delete(object); }
};
using Chain = std::unique_ptr<FLAC__Metadata_Chain, ChainDelete>;
using Iterator = std::unique_ptr<FLAC__Metadata_Iterator, IteratorDelete>;
using Object = std::unique_ptr<FLAC__StreamMetadata, ObjectDelete>;

platform::Failure Fail(const std::string& path, const std::string& why) {
  return platform::Failure{path + ": cannot write its tags: " + why};
}

std::string ChainError(FLAC__Metadata_Chain* chain) {
  return FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status(chain)];
}

// Sets `block`'s comments to `comments`, dropping those it had; false when libFLAC refuses one.
bool SetComments(FLAC__StreamMetadata* block, std::span<const VorbisComment> comments) {
  if (!FLAC__metadata_object_vorbiscomment_resize_comments(block, 0)) return false;
  for (const VorbisComment& comment : comments) {
    if (comment.value.empty()) continue;
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, comment.name.c_str(),
                                                                        comment.value.c_str()))
      return false;
    // The block takes the entry's memory (copy false), also when appending fails.
    if (!FLAC__metadata_object_vorbiscomment_append_comment(block, entry, false)) return false;
  }
  return true;
}

// Leaves `it` at the chain's first block of `type`; false, `it` at the last block, when the
// chain has none.
bool SeekBlock(FLAC__Metadata_Iterator* it, FLAC__Metadata_Chain* chain, FLAC__MetadataType type) {
  FLAC__metadata_iterator_init(it, chain);
  do {
    if (FLAC__metadata_iterator_get_block_type(it) == type) return true;
  } while (FLAC__metadata_iterator_next(it));
  return false;
}

// The chain's Vorbis comment block, made and appended after the others when it has none; null
// when libFLAC cannot make one.
FLAC__StreamMetadata* CommentBlock(FLAC__Metadata_Chain* chain) {
  const Iterator it(FLAC__metadata_iterator_new());
  if (!it) return nullptr;
  if (SeekBlock(it.get(), chain, FLAC__METADATA_TYPE_VORBIS_COMMENT))
    return FLAC__metadata_iterator_get_block(it.get());
  Object block(FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT));
  if (!block || !FLAC__metadata_iterator_insert_block_after(it.get(), block.get())) return nullptr;
  return block.release();  // the chain owns it now
}

// Appends padding of kPadding bytes after the last block, unless the chain has some; false when
// libFLAC cannot.
bool EnsurePadding(FLAC__Metadata_Chain* chain) {
  const Iterator it(FLAC__metadata_iterator_new());
  if (!it) return false;
  if (SeekBlock(it.get(), chain, FLAC__METADATA_TYPE_PADDING)) return true;
  Object padding(FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING));
  if (!padding) return false;
  padding->length = kPadding;
  if (!FLAC__metadata_iterator_insert_block_after(it.get(), padding.get())) return false;
  padding.release();  // the chain owns it now
  return true;
}

constexpr unsigned kLeadOutTrack = 170;

// One track of the block, appended at `at`; false when libFLAC cannot.
bool AppendTrack(FLAC__StreamMetadata* block, unsigned at, const FlacCueTrack& track) {
  if (!FLAC__metadata_object_cuesheet_insert_blank_track(block, at)) return false;
  FLAC__StreamMetadata_CueSheet_Track& t = block->data.cue_sheet.tracks[at];
  t.offset = track.offset;
  t.number = static_cast<FLAC__byte>(track.number);
  std::memset(t.isrc, 0, sizeof t.isrc);
  if (track.isrc.size() == 12) std::memcpy(t.isrc, track.isrc.data(), 12);
  t.type = track.audio ? 0 : 1;
  t.pre_emphasis = track.preEmphasis ? 1 : 0;
  for (unsigned i = 0; i < track.indices.size(); ++i) {
    if (!FLAC__metadata_object_cuesheet_track_insert_blank_index(block, at, i)) return false;
    t.indices[i].offset = track.indices[i].offset;
    t.indices[i].number = static_cast<FLAC__byte>(track.indices[i].number);
  }
  return true;
}

// The CUESHEET block of `sheet`; a reason when libFLAC cannot make it or it breaks the CD-DA rules.
platform::Result<Object> CueSheetBlock(const FlacCueSheet& sheet) {
  Object block(FLAC__metadata_object_new(FLAC__METADATA_TYPE_CUESHEET));
  if (!block) return platform::Failure{"out of memory"};
  FLAC__StreamMetadata_CueSheet& cue = block->data.cue_sheet;
  std::memset(cue.media_catalog_number, 0, sizeof cue.media_catalog_number);
  std::memcpy(cue.media_catalog_number, sheet.catalog.data(), std::min<std::size_t>(sheet.catalog.size(), 128));
  cue.lead_in = sheet.leadIn;
  cue.is_cd = true;
  unsigned at = 0;
  for (const FlacCueTrack& track : sheet.tracks)
    if (!AppendTrack(block.get(), at++, track)) return platform::Failure{"out of memory"};
  if (!AppendTrack(block.get(), at, {sheet.leadOut, kLeadOutTrack, {}, true, false, {}}))
    return platform::Failure{"out of memory"};
  const char* violation = nullptr;
  if (!FLAC__metadata_object_cuesheet_is_legal(block.get(), true, &violation))
    return platform::Failure{std::string("a cue sheet against the CD-DA rules: ") + violation};
  return block;
}

// Puts `block` in the chain in place of its CUESHEET block, or after its STREAMINFO when it has
// none; the chain owns it then. False when libFLAC cannot.
bool PutCueSheet(FLAC__Metadata_Chain* chain, Object block) {
  const Iterator it(FLAC__metadata_iterator_new());
  if (!it) return false;
  if (SeekBlock(it.get(), chain, FLAC__METADATA_TYPE_CUESHEET)) {
    if (!FLAC__metadata_iterator_set_block(it.get(), block.get())) return false;
    block.release();
    return true;
  }
  FLAC__metadata_iterator_init(it.get(), chain);
  if (!FLAC__metadata_iterator_insert_block_after(it.get(), block.get())) return false;
  block.release();
  return true;
}

}  // namespace

platform::Status WriteFlacTags(const std::string& path, std::span<const VorbisComment> comments,
                               const FlacCueSheet* cueSheet) {
  const Chain chain(FLAC__metadata_chain_new());
  if (!chain) return Fail(path, "out of memory");
  if (!FLAC__metadata_chain_read(chain.get(), path.c_str())) return Fail(path, ChainError(chain.get()));
  FLAC__StreamMetadata* block = CommentBlock(chain.get());
  if (!block || !SetComments(block, comments)) return Fail(path, "a comment libFLAC does not take");
  if (cueSheet) {
    platform::Result<Object> sheet = CueSheetBlock(*cueSheet);
    if (!sheet.ok()) return Fail(path, sheet.error());
    if (!PutCueSheet(chain.get(), std::move(sheet).value())) return Fail(path, "out of memory");
  }
  // Padding merged at the end of the blocks; an encoder's file, without padding, gets some.
  FLAC__metadata_chain_sort_padding(chain.get());
  if (!EnsurePadding(chain.get())) return Fail(path, "out of memory");
  if (!FLAC__metadata_chain_write(chain.get(), true, false)) return Fail(path, ChainError(chain.get()));
  return platform::Status::Ok();
}

}  // namespace files
