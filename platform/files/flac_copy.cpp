// The exact copy as FLAC: the audio cut into pieces of whole blocks, each encoded on its own by
// libFLAC (verify on: every frame is decoded again and compared with its input as it is made)
// on a few threads, and their frames written one after another with the numbers of the whole
// stream (platform/files/flac_segment.h), behind the copy's own metadata
// (platform/files/flac_stream_head.h), whose STREAMINFO takes its totals when the copy ends.
//
// Each Encode hands its pieces to the threads and its audio to a thread that takes the MD5, writes
// the pieces in order as they are done and returns once all are written and the MD5 has taken
// its audio: what it returns is true of the file, except for the last part of a block, which
// waits for the next Encode or Finish.
#include "platform/files/flac_copy.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <string>
#include <string_view>
#include <cerrno>
#include <future>
#include <thread>
#include <vector>

#include "common/setting_names.h"
#include "platform/files/copy_writes.h"
#include "platform/files/encode_pool.h"
#include "platform/files/flac_stream_head.h"
#include "platform/md5.h"
#include "platform/worker.h"

namespace files {
namespace {

constexpr unsigned kLeastPieceBlocks = 8;  // fewer blocks a piece cost more in the encoder's set-up than they gain

std::atomic<unsigned> chosenThreads{0};

// The processors this process may run on (its affinity, which a container or taskset narrows),
// else those the machine has; at most 8, past which the MD5, one thread's work, bounds the copy.
unsigned DefaultThreads() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int allowed = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
  const unsigned processors = allowed > 0 ? static_cast<unsigned>(allowed) : std::thread::hardware_concurrency();
  return std::clamp(processors, 1u, 8u);
}

class FlacEncoder final : public CopyEncoder {
 public:
  FlacEncoder(int fd, const FlacLayout& layout, unsigned threads)
      : fd_(fd), layout_(layout), threads_(threads), pool_(threads) {}

  bool Start() override { return Write(FlacStreamHead(layout_.blockFrames)); }

  bool Encode(std::span<const std::uint8_t> frames) override {
    frames_ += frames.size() / 4;
    const std::size_t blockBytes = std::size_t{layout_.blockFrames} * 4;
    const std::size_t blocks = (carry_.size() + frames.size()) / blockBytes;
    if (blocks == 0) {
      Hash(frames);
      carry_.insert(carry_.end(), frames.begin(), frames.end());
      return true;
    }
    // Pieces of about equal size, one for each thread, within the layout's bounds.
    const std::size_t pieceBlocks = std::clamp<std::size_t>((blocks + threads_ - 1) / threads_, kLeastPieceBlocks,
                                                            std::max(layout_.segmentBlocks, kLeastPieceBlocks));
    std::vector<std::span<const std::uint8_t>> pieces;
    std::size_t at = 0;  // in `frames`
    if (!carry_.empty()) {  // the first piece begins with the carried bytes: made whole in a buffer
      at = std::min(blocks, pieceBlocks) * blockBytes - carry_.size();
      head_.assign(carry_.begin(), carry_.end());
      head_.insert(head_.end(), frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(at));
      pieces.push_back(head_);
    }
    const std::size_t whole = (carry_.size() + frames.size()) / blockBytes * blockBytes - carry_.size();
    for (; at < whole; at += pieceBlocks * blockBytes)
      pieces.push_back(frames.subspan(at, std::min(pieceBlocks * blockBytes, whole - at)));
    hashLater_ = frames;
    const bool ok = EncodePieces(pieces);
    if (!hashLater_.empty()) Hash(hashLater_);  // no piece was posted
    carry_.assign(frames.begin() + static_cast<std::ptrdiff_t>(whole), frames.end());
    return ok;
  }

  // The frames written cannot be taken back, nor can the stream end without those that were not.
  bool DropFailedEncode() override { return false; }

  bool Finish() override {
    const std::span<const std::uint8_t> last(carry_);  // the short last block
    if (!carry_.empty() && !EncodePieces({&last, 1})) return false;
    carry_.clear();
    hasher_.Wait();
    const std::vector<std::uint8_t> info =
        FlacStreamInfo({layout_.blockFrames, minFrameBytes_, maxFrameBytes_, frames_, md5_.Digest()});
    if (::pwrite(fd_, info.data(), info.size(), kFlacStreamInfoAt) == static_cast<ssize_t>(info.size())) return true;
    error_ = errno != 0 ? errno : EIO;
    return false;
  }

 private:
  // Hands a copy of `audio` to the thread that takes the MD5, in stream order: it may go on after
  // the Encode that gave it returns. Two buffers take turns, since the thread is done with the one
  // before last once it takes a new job.
  void Hash(std::span<const std::uint8_t> audio) {
    std::vector<std::uint8_t>& buffer = hashed_[turn_];
    turn_ ^= 1;
    buffer.assign(audio.begin(), audio.end());
    hasher_.Run([this, &buffer] { md5_.Update(buffer); });
  }

  bool Write(std::span<const std::uint8_t> bytes) {
    if (WriteAll(fd_, bytes)) return true;
    error_ = errno != 0 ? errno : EIO;
    return false;
  }

  // Encodes the pieces (whole blocks, but for the stream's last) on the pool, at most threads_ at
  // a time, and writes them in order. The audio of hashLater_ goes into the MD5 on a thread of its
  // own while the first pieces are encoded and written.
  bool EncodePieces(std::span<const std::span<const std::uint8_t>> pieces) {
    bool ok = true;
    for (std::size_t from = 0; from < pieces.size(); from += threads_) {
      const std::size_t count = std::min<std::size_t>(threads_, pieces.size() - from);
      std::vector<EncodedSegment> encoded(count);
      std::vector<std::future<void>> done;
      for (std::size_t p = 0; p < count; ++p) {
        const std::span<const std::uint8_t> piece = pieces[from + p];
        const auto first = static_cast<std::uint32_t>(nextFrame_);
        done.push_back(pool_.Post([piece, first, this, out = &encoded[p]] { *out = EncodeSegment(piece, layout_, first); }));
        nextFrame_ += (piece.size() + layout_.blockFrames * 4 - 1) / (layout_.blockFrames * 4);
      }
      if (!hashLater_.empty()) Hash(hashLater_);
      hashLater_ = {};
      for (std::size_t p = 0; p < count; ++p) {
        done[p].wait();  // every piece ends before the audio it reads may go
        if (ok && !encoded[p].ok) {
          ok = false;
          error_ = 0;  // the encoder failed
        }
        if (ok) ok = Write(encoded[p].bytes);
        if (ok && encoded[p].minFrameBytes != 0) {
          minFrameBytes_ = minFrameBytes_ == 0 ? encoded[p].minFrameBytes : std::min(minFrameBytes_, encoded[p].minFrameBytes);
          maxFrameBytes_ = std::max(maxFrameBytes_, encoded[p].maxFrameBytes);
        }
      }
      if (!ok) return false;
    }
    return true;
  }

  int fd_;
  FlacLayout layout_;
  unsigned threads_;
  EncodePool pool_;
  platform::Md5 md5_;
  std::vector<std::uint8_t> hashed_[2];  // audio for the MD5, taking turns
  unsigned turn_ = 0;
  platform::Worker hasher_;  // takes the MD5 of the audio, in stream order; ends before what it reads
  std::vector<std::uint8_t> carry_;  // the first part of a block
  std::vector<std::uint8_t> head_;   // a piece that begins with the carried bytes
  std::span<const std::uint8_t> hashLater_;  // the audio of the Encode under way, for the MD5
  std::uint64_t frames_ = 0;         // stereo frames taken
  std::uint64_t nextFrame_ = 0;      // the number of the next FLAC frame
  std::uint32_t minFrameBytes_ = 0, maxFrameBytes_ = 0;
};

}  // namespace

void SetFlacCopyThreads(unsigned threads) { chosenThreads = std::min(threads, kMostFlacThreads); }

platform::Result<unsigned> FlacThreadsSetting(const char* value) {
  if (value == nullptr || *value == '\0') return 0u;
  const std::string_view text(value);
  unsigned n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < 1 || n > kMostFlacThreads)
    return platform::Failure{std::string(setting_name::kFlacThreads) + ": not a whole number from 1 to " +
                             std::to_string(kMostFlacThreads) + ": " + value};
  return n;
}

unsigned FlacCopyThreads() {
  const unsigned chosen = chosenThreads;
  return chosen != 0 ? chosen : DefaultThreads();
}

std::unique_ptr<CopyEncoder> MakeFlacEncoder(int fd, const FlacLayout& layout, unsigned threads) {
  return std::make_unique<FlacEncoder>(fd, layout, std::clamp(threads, 1u, kMostFlacThreads));
}

std::unique_ptr<CopyEncoder> MakeFlacEncoder(int fd) { return MakeFlacEncoder(fd, FlacLayout{}, FlacCopyThreads()); }

}  // namespace files
