// The exact copy as a WAV file: a 44-byte header (PCM, 2 channels, 44100 Hz, 16 bits), written
// first with sizes of 0 and again with the true sizes when the copy ends, then the frames as read.
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/files/copy_writes.h"
#include "platform/files/exact_copy.h"

namespace files {
namespace {

constexpr std::uint32_t kHeaderBytes = 44;

void PutLe(std::uint8_t* p, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::array<std::uint8_t, kHeaderBytes> Header(std::uint32_t dataBytes) {
  std::array<std::uint8_t, kHeaderBytes> h{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                                           'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0};
  PutLe(&h[4], 36 + dataBytes, 4);
  PutLe(&h[24], 44100, 4);
  PutLe(&h[28], 44100 * 4, 4);
  PutLe(&h[32], 4, 2);
  PutLe(&h[34], 16, 2);
  h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
  PutLe(&h[40], dataBytes, 4);
  return h;
}

class WavEncoder final : public CopyEncoder {
 public:
  explicit WavEncoder(int fd) : fd_(fd) {}

  bool Start() override { return Written(WriteAll(fd_, Header(0))); }

  bool Encode(std::span<const std::uint8_t> frames) override {
    if (!Written(WriteAll(fd_, frames))) return false;
    data_ += frames.size();
    return true;
  }

  bool DropFailedEncode() override {
    return Written(::ftruncate(fd_, kHeaderBytes + static_cast<off_t>(data_)) == 0 &&
                   ::lseek(fd_, 0, SEEK_END) >= 0);
  }

  bool Finish() override {
    // A CD's audio is far below 4 GiB; the sizes are 32-bit by the format.
    const auto header = Header(static_cast<std::uint32_t>(data_));
    std::size_t done = 0;
    while (done < header.size()) {
      const ssize_t n = ::pwrite(fd_, header.data() + done, header.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Written(false);
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  bool Written(bool ok) {
    if (!ok) error_ = errno != 0 ? errno : EIO;
    return ok;
  }

  int fd_;
  std::uint64_t data_ = 0;
};

}  // namespace

std::unique_ptr<CopyEncoder> MakeWavEncoder(int fd) { return std::make_unique<WavEncoder>(fd); }

}  // namespace files
