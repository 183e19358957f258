#include "platform/files/flac_segment.h"

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <memory>

#include "platform/files/flac_frames.h"

namespace files {
namespace {

struct EncoderDelete {
  void operator()(FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete(encoder); }
};

// What the write callback gathers: the frames, numbered again as they come.
struct Gathered {
  EncodedSegment* out;
  std::uint32_t nextFrame;
};

// libFLAC hands over each frame whole in one call (`samples` its block's frames), and the
// stream's metadata with no samples, which the copy writes itself.
FLAC__StreamEncoderWriteStatus Gather(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                      uint32_t samples, uint32_t, void* self) {
  auto* g = static_cast<Gathered*>(self);
  if (samples == 0) return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  const std::size_t before = g->out->bytes.size();
  if (!AppendRenumberedFrame({buffer, bytes}, g->nextFrame++, g->out->bytes))
    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  const auto size = static_cast<std::uint32_t>(g->out->bytes.size() - before);
  g->out->minFrameBytes = g->out->minFrameBytes == 0 ? size : std::min(g->out->minFrameBytes, size);
  g->out->maxFrameBytes = std::max(g->out->maxFrameBytes, size);
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

}  // namespace

EncodedSegment EncodeSegment(std::span<const std::uint8_t> audio, const FlacLayout& layout, std::uint32_t firstFrame) {
  EncodedSegment out;
  const std::unique_ptr<FLAC__StreamEncoder, EncoderDelete> encoder(FLAC__stream_encoder_new());
  if (!encoder) return out;
  FLAC__StreamEncoder* e = encoder.get();
  // The level first: it sets the block size, which the layout's then replaces.
  const bool set = FLAC__stream_encoder_set_verify(e, true) && FLAC__stream_encoder_set_channels(e, 2) &&
                   FLAC__stream_encoder_set_bits_per_sample(e, 16) && FLAC__stream_encoder_set_sample_rate(e, 44100) &&
                   FLAC__stream_encoder_set_compression_level(e, layout.compressionLevel) &&
                   FLAC__stream_encoder_set_blocksize(e, layout.blockFrames);
  Gathered gathered{&out, firstFrame};
  if (!set || FLAC__stream_encoder_init_stream(e, &Gather, nullptr, nullptr, nullptr, &gathered) !=
                  FLAC__STREAM_ENCODER_INIT_STATUS_OK)
    return out;
  out.bytes.reserve(audio.size() + audio.size() / 16 + 64);  // a frame of noise comes out a little larger
  // Samples as libFLAC takes them, a block's worth of blocks at a time.
  constexpr std::size_t kStepFrames = 4608;
  std::vector<FLAC__int32> samples(2 * kStepFrames);
  bool ok = true;
  for (std::size_t at = 0; ok && at < audio.size(); at += kStepFrames * 4) {
    const std::size_t frames = std::min(kStepFrames, (audio.size() - at) / 4);
    for (std::size_t i = 0; i < 2 * frames; ++i)
      samples[i] = static_cast<std::int16_t>(audio[at + 2 * i] | audio[at + 2 * i + 1] << 8);
    ok = FLAC__stream_encoder_process_interleaved(e, samples.data(), static_cast<unsigned>(frames));
  }
  out.ok = FLAC__stream_encoder_finish(e) && ok;  // the last, short block goes out here
  return out;
}

}  // namespace files
