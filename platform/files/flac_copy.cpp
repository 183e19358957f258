// The exact copy as FLAC, through libFLAC's stream encoder: 2 channels, 16 bits, 44100 Hz, the
// encoder's verify mode (every frame is decoded again and compared with its input as it is
// made) and the MD5 signature of the audio in STREAMINFO, which the encoder writes again with
// the totals when the copy ends (it seeks back to it on the copy's descriptor).
#include <FLAC/stream_encoder.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/files/copy_writes.h"
#include "platform/files/exact_copy.h"

namespace files {
namespace {

// The fastest of the reference levels: a copy is encoded as fast as a disc in the page cache is
// read, and `flac -8` makes a smaller file of it later without a loss.
constexpr unsigned kCompressionLevel = 0;

class FlacEncoder final : public CopyEncoder {
 public:
  explicit FlacEncoder(int fd) : fd_(fd), encoder_(FLAC__stream_encoder_new()) {}
  ~FlacEncoder() override {
    if (encoder_ != nullptr) FLAC__stream_encoder_delete(encoder_);  // finishes a stream not finished
  }
  FlacEncoder(const FlacEncoder&) = delete;
  FlacEncoder& operator=(const FlacEncoder&) = delete;

  bool Start() override {
    if (encoder_ == nullptr) return false;
    bool set = FLAC__stream_encoder_set_verify(encoder_, true) && FLAC__stream_encoder_set_channels(encoder_, 2) &&
               FLAC__stream_encoder_set_bits_per_sample(encoder_, 16) &&
               FLAC__stream_encoder_set_sample_rate(encoder_, 44100) &&
               FLAC__stream_encoder_set_compression_level(encoder_, kCompressionLevel);  // the MD5 is always taken
    return set && FLAC__stream_encoder_init_stream(encoder_, &Write, &Seek, &Tell, nullptr, this) ==
                      FLAC__STREAM_ENCODER_INIT_STATUS_OK;
  }

  bool Encode(std::span<const std::uint8_t> frames) override {
    const std::size_t samples = frames.size() / 2;
    samples_.resize(samples);
    for (std::size_t i = 0; i < samples; ++i)
      samples_[i] = static_cast<std::int16_t>(frames[2 * i] | frames[2 * i + 1] << 8);
    return FLAC__stream_encoder_process_interleaved(encoder_, samples_.data(), static_cast<unsigned>(samples / 2));
  }

  // The frames the encoder wrote cannot be taken back, nor can it end without the ones it could
  // not write.
  bool DropFailedEncode() override { return false; }

  bool Finish() override { return FLAC__stream_encoder_finish(encoder_); }

 private:
  static FLAC__StreamEncoderWriteStatus Write(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                              uint32_t, uint32_t, void* self) {
    auto* encoder = static_cast<FlacEncoder*>(self);
    if (WriteAll(encoder->fd_, std::span<const std::uint8_t>(buffer, bytes)))
      return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    encoder->error_ = errno != 0 ? errno : EIO;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  }
  static FLAC__StreamEncoderSeekStatus Seek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* self) {
    auto* encoder = static_cast<FlacEncoder*>(self);
    if (::lseek(encoder->fd_, static_cast<off_t>(offset), SEEK_SET) >= 0) return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
    encoder->error_ = errno;
    return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
  }
  static FLAC__StreamEncoderTellStatus Tell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* self) {
    const off_t at = ::lseek(static_cast<FlacEncoder*>(self)->fd_, 0, SEEK_CUR);
    if (at < 0) return FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
    *offset = static_cast<FLAC__uint64>(at);
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
  }

  int fd_;
  FLAC__StreamEncoder* encoder_;
  std::vector<FLAC__int32> samples_;
};

}  // namespace

std::unique_ptr<CopyEncoder> MakeFlacEncoder(int fd) { return std::make_unique<FlacEncoder>(fd); }

}  // namespace files
