/*
 * Picks a reader by a file's first bytes and serves byte ranges of its audio through one
 * interface. A WAV's chunks are walked once at opening, and a read then goes straight to its
 * offset in the file. A FLAC read pulls frames through libFLAC, whose callbacks append to a window
 * of decoded bytes that Read copies from. Read and the callbacks share that window and a fault
 * flag, so a FLAC reader serves one read at a time.
 */
#include "platform/files/audio_file_frames.h"

#include <FLAC/stream_decoder.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/files/audio_container.h"

namespace files {
namespace {

constexpr std::uint64_t kFrameBytes = 4;  // one stereo sample
// Bytes kept before a read's first one, for the next read that starts a little before it.
constexpr std::uint64_t kKeptBehind = 64 * 2352;

// A descriptor closed with its owner.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// pread may return fewer bytes than asked for, so it is repeated; end of file or an error before
// out is full gives false, with out perhaps partly written. The offset is passed each time, so the
// descriptor's own position does not matter.
bool ReadAt(int fd, std::uint64_t at, std::span<std::uint8_t> out) {
  for (std::size_t done = 0; done < out.size();) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(at + done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

class WavFrames final : public AudioFileFrames {
 public:
  WavFrames(int fd, std::uint64_t dataAt, std::uint64_t bytes) : fd_(fd), dataAt_(dataAt), bytes_(bytes) {}
  std::uint64_t Bytes() const override { return bytes_; }
  bool Read(std::uint64_t first, std::span<std::uint8_t> out) override {
    return first + out.size() <= bytes_ && ReadAt(fd_.get(), dataAt_ + first, out);
  }

 private:
  Descriptor fd_;
  std::uint64_t dataAt_, bytes_;
};

// The data chunk of a 16-bit stereo 44.1 kHz PCM WAV file open as fd.
platform::Result<std::unique_ptr<AudioFileFrames>> OpenWav(const std::string& path, int fd) {
  // Every return before the release below closes fd.
  Descriptor owned(fd);
  const platform::Failure unfit{path + ": is not a 16-bit stereo 44.1 kHz PCM WAV file"};
  bool format = false;
  unsigned char chunk[8];
  // The chunks start after the 12 bytes of RIFF, size and WAVE; a file that ends before its data
  // chunk is unfit.
  for (std::uint64_t at = 12; ReadAt(fd, at, chunk);) {
    const std::uint32_t size = LittleEndian(chunk + 4, 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char fmt[16];
      if (size < 16 || !ReadAt(fd, at + 8, fmt)) return unfit;
      if (LittleEndian(fmt, 2) != 1 || LittleEndian(fmt + 2, 2) != 2 || LittleEndian(fmt + 4, 4) != 44100 ||
          LittleEndian(fmt + 14, 2) != 16)
        return unfit;
      format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!format) return unfit;
      // The header may claim more than the file holds, so the smaller count is taken and cut to
      // whole stereo samples: 1000 claimed with 998 held gives 996.
      const auto end = ::lseek(fd, 0, SEEK_END);
      const std::uint64_t held = end > 0 && static_cast<std::uint64_t>(end) > at + 8 ? static_cast<std::uint64_t>(end) - at - 8 : 0;
      const std::uint64_t bytes = std::min<std::uint64_t>(size, held) / kFrameBytes * kFrameBytes;
      return std::unique_ptr<AudioFileFrames>(std::make_unique<WavFrames>(owned.release(), at + 8, bytes));
    }
    // Chunks are padded to an even length that their size leaves out: a size of 5 moves on by 14.
    at += 8 + size + (size & 1);
  }
  return unfit;
}

class FlacFrames final : public AudioFileFrames {
 public:
  std::uint64_t Bytes() const override { return bytes_; }

  bool Read(std::uint64_t first, std::span<std::uint8_t> out) override {
    const std::uint64_t end = first + out.size();
    if (end > bytes_ || fault_) return false;
    // Decoded on from the bytes held where the read starts among them, else from a seek.
    if (first < heldFrom_ || first > heldFrom_ + held_.size()) {
      // The window is emptied and moved before the seek, because libFLAC already delivers the
      // target's frame to TakeFrame during the seek.
      held_.clear();
      heldFrom_ = first;
      if (!FLAC__stream_decoder_seek_absolute(decoder_.get(), first / kFrameBytes)) {
        FLAC__stream_decoder_flush(decoder_.get());
        return false;
      }
    }
    while (heldFrom_ + held_.size() < end && !fault_) {
      // process_single still succeeds at the end of the stream, so without this test a stream
      // shorter than its STREAMINFO says would loop forever.
      if (FLAC__stream_decoder_get_state(decoder_.get()) == FLAC__STREAM_DECODER_END_OF_STREAM) return false;
      if (!FLAC__stream_decoder_process_single(decoder_.get())) return false;
    }
    if (fault_) return false;
    std::memcpy(out.data(), held_.data() + (first - heldFrom_), out.size());
    // What lies well before this read is not needed again.
    if (first - heldFrom_ > kKeptBehind) {
      // With the window at 0 and a read at 235200, 84672 bytes are dropped and the window starts
      // 150528 bytes before the read. Bytes decoded past the read stay for the next one.
      const std::uint64_t drop = first - heldFrom_ - kKeptBehind;
      held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(drop));
      heldFrom_ += drop;
    }
    return true;
  }

  static platform::Result<std::unique_ptr<AudioFileFrames>> Open(const std::string& path) {
    // The callbacks are given this object's address, so it lives on the heap and only the pointer
    // to it moves.
    auto frames = std::unique_ptr<FlacFrames>(new FlacFrames);
    frames->decoder_.reset(FLAC__stream_decoder_new());
    if (!frames->decoder_) return platform::Failure{path + ": out of memory"};
    // Reading the metadata now lets TakeMetadata set fit_ and bytes_ before the first Read;
    // without a STREAMINFO block fit_ stays false.
    if (FLAC__stream_decoder_init_file(frames->decoder_.get(), path.c_str(), TakeFrame, TakeMetadata, TakeError,
                                       frames.get()) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
        !FLAC__stream_decoder_process_until_end_of_metadata(frames->decoder_.get()) || !frames->fit_)
      return platform::Failure{path + ": is not a 16-bit stereo 44.1 kHz FLAC stream"};
    return std::unique_ptr<AudioFileFrames>(std::move(frames));
  }

 private:
  FlacFrames() = default;

  static FLAC__StreamDecoderWriteStatus TakeFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                  const FLAC__int32* const buffer[], void* self) {
    auto* me = static_cast<FlacFrames*>(self);
    // Each frame carries its own format, which may differ from what STREAMINFO said at opening.
    if (frame->header.bits_per_sample != 16 || frame->header.channels != 2) {
      me->fault_ = true;
      return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // After a seek the first frame starts at the sample asked for; later ones follow it.
    for (unsigned i = 0; i < frame->header.blocksize; ++i)
      for (unsigned c = 0; c < 2; ++c) {
        // The cast keeps the low 16 bits, so -2 becomes 0xFFFE and is stored as FE FF.
        const auto sample = static_cast<std::uint16_t>(buffer[c][i]);
        me->held_.push_back(static_cast<std::uint8_t>(sample));
        me->held_.push_back(static_cast<std::uint8_t>(sample >> 8));
      }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  static void TakeMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* self) {
    if (block->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    auto* me = static_cast<FlacFrames*>(self);
    const auto& info = block->data.stream_info;
    me->fit_ = info.bits_per_sample == 16 && info.channels == 2 && info.sample_rate == 44100;
    me->bytes_ = info.total_samples * kFrameBytes;
  }
  static void TakeError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self) {
    static_cast<FlacFrames*>(self)->fault_ = true;
  }

  FlacDecoder decoder_;
  bool fit_ = false;
  // Never cleared once set, so after a decoding error every later read fails too.
  bool fault_ = false;
  std::uint64_t bytes_ = 0;
  std::vector<std::uint8_t> held_;  // decoded bytes from heldFrom_ on
  std::uint64_t heldFrom_ = 0;
};

}  // namespace

platform::Result<std::unique_ptr<AudioFileFrames>> OpenAudioFileFrames(const std::string& path) {
  const platform::Failure neither{path + ": is neither FLAC nor WAV"};
  unsigned char magic[12] = {};
  {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return platform::Failure{path + ": cannot be read: " + std::strerror(errno)};
    // A file under 12 bytes is neither, whatever it begins with.
    if (!ReadAt(fd.get(), 0, magic)) return neither;
    if (std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WAVE", 4) == 0)
      return OpenWav(path, fd.release());
  }  // closed: libFLAC opens the file by its name
  if (std::memcmp(magic, "fLaC", 4) == 0) return FlacFrames::Open(path);
  return neither;
}

}  // namespace files
