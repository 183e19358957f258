// The floor of a whole-disc rip: the least a program must do to make SONDRIFT's WAV file of a
// one-track disc image, and nothing else. It reads the image's data file 221 sectors at a time
// (the new sectors of each chunk of SONDRIFT's default buffer), takes each chunk's checksums as
// read with KELP's own code (FoldReadChecksums: CRC-32, AccurateRip v1 and v2, the peak),
// converts it to 32 kHz with KELP's converter part by part while the part is in the caches
// (ResampleChunkPartTo, into one of two buffers), and writes it on a second thread, which takes
// the file's CRC-32 (platform::UpdateCrc32) as the bytes go out. No drive, no alignment, no
// dialog, no room reserved, no rename: the file is written in place.
//
//   floor_rip IMAGE.bin OUT.wav
//
// OUT.wav is byte for byte the file SONDRIFT makes of the whole image ("full 0 SECTORS"); the
// checksums go to standard error in the words of SONDRIFT's result line. Exit status 0, or 1 with
// a message when a file cannot be read or written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <semaphore>
#include <span>
#include <string>
#include <thread>

#include "library/extraction/read_checksums.h"
#include "library/extraction/resample.h"
#include "platform/accuraterip.h"
#include "platform/crc32.h"

namespace {

constexpr DWORD kSectorBytes = 2352;
constexpr DWORD kChunkSectors = 221;
constexpr DWORD kChunkBytes = kChunkSectors * kSectorBytes;
constexpr DWORD kPartFrames = 32 * kRatePhases;  // 40 KB of output a part, as KELP converts
constexpr DWORD kHeaderBytes = 44;

DWORD OutBytes(DWORD dwIn) { return dwIn / 4 * kRatePhases / kRateCycleFrames * 4; }

// An open file descriptor, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  // Closes now: false when the close reports a failed write.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const BYTE* p, std::size_t n) {
  while (n > 0) {
    const ssize_t done = ::write(fd, p, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    p += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

bool ReadAll(int fd, BYTE* p, std::size_t n, off_t at) {
  while (n > 0) {
    const ssize_t done = ::pread(fd, p, n, at);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    p += done;
    at += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

// The 44-byte header of a 32 kHz 16-bit stereo PCM file of dwData bytes of samples.
void PutHeader(BYTE* p, DWORD dwData) {
  const auto put32 = [&p](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) *p++ = static_cast<BYTE>(v >> (8 * i));
  };
  const auto put16 = [&p](std::uint16_t v) {
    *p++ = static_cast<BYTE>(v);
    *p++ = static_cast<BYTE>(v >> 8);
  };
  const auto tag = [&p](const char* s) {
    std::memcpy(p, s, 4);
    p += 4;
  };
  tag("RIFF"), put32(dwData + 36), tag("WAVE"), tag("fmt "), put32(16);
  put16(1), put16(2), put32(32000), put32(32000 * 4), put16(4), put16(16);
  tag("data"), put32(dwData);
}

// Two output buffers handed between the converting thread and the writing one: the converter
// fills a free buffer and hands it over; the writer takes the file's CRC of it, writes it and
// gives it back, until Finish hands it the end.
class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) {
    for (auto& buffer : buffers_) buffer = std::make_unique_for_overwrite<BYTE[]>(OutBytes(kChunkBytes));
    thread_ = std::thread([this] { Serve(); });
  }
  ~Writer() { Finish(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // The next buffer to fill, once the writer is done with it.
  BYTE* Next() {
    free_.acquire();
    return buffers_[next_].get();
  }
  // Hands the buffer Next gave over, holding dwBytes.
  void Hand(DWORD dwBytes) { Post(dwBytes, false); }
  // Waits for every write: whether all were whole.
  bool Finish() {
    if (thread_.joinable()) {
      Next();
      Post(0, true);
      thread_.join();
    }
    return ok_;
  }
  std::uint32_t Crc() const { return crc_; }
  int Error() const { return error_; }  // errno of the write that failed

 private:
  void Post(DWORD dwBytes, bool end) {
    bytes_[next_] = dwBytes;
    end_[next_] = end;
    next_ ^= 1;
    filled_.release();
  }

  void Serve() {
    for (int k = 0;; k ^= 1) {
      filled_.acquire();
      if (end_[k]) return;
      const DWORD dwBytes = bytes_[k];
      const BYTE* p = buffers_[k].get();
      crc_ = platform::UpdateCrc32(crc_, std::span<const BYTE>(p, dwBytes));
      if (ok_ && !WriteAll(fd_, p, dwBytes)) {
        ok_ = false;
        error_ = errno;
      }
      free_.release();
    }
  }

  int fd_;
  std::unique_ptr<BYTE[]> buffers_[2];
  DWORD bytes_[2] = {};
  bool end_[2] = {};
  int next_ = 0;
  std::counting_semaphore<2> free_{2};
  std::counting_semaphore<2> filled_{0};
  std::uint32_t crc_ = 0;  // the writer's only, read after Finish (as are ok_ and error_)
  bool ok_ = true;
  int error_ = 0;
  std::thread thread_;  // last: started once the rest is made
};

// One chunk's checksums as read, conversion into lpOut and (by the caller) its write, part by
// part as KELP's chunk stages do. Returns the 32 kHz bytes.
DWORD ConvertChunk(const BYTE* lpIn, DWORD dwIn, BYTE* lpOut, ReadChecksums& read) {
  const DWORD outFrames = OutBytes(dwIn) / 4;
  DWORD dwFolded = 0;
  for (DWORD j = 0; j < outFrames;) {
    const DWORD jEnd = std::min(outFrames, j + kPartFrames);
    const DWORD dwInEnd = jEnd == outFrames ? dwIn : jEnd / kRatePhases * kRateCycleFrames * 4;
    FoldReadChecksums(&read, lpIn + dwFolded, dwInEnd - dwFolded);
    dwFolded = dwInEnd;
    ResampleChunkPartTo(lpIn, dwIn, j, jEnd, lpOut);
    j = jEnd;
  }
  FoldReadChecksums(&read, lpIn + dwFolded, dwIn - dwFolded);
  return outFrames * 4;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "floor_rip: %s: %s\n", what.c_str(), std::strerror(errno));
  return 1;
}

// The checksums of a one-track disc of dwBytes: every AccurateRip skip applies (first and last).
ReadChecksums TrackChecksums(DWORD dwBytes) {
  ReadChecksums read;
  read.dwRangeBytes = dwBytes;
  read.bTrack = TRUE;
  read.window = platform::AccurateRipWindowOf(dwBytes / 4, true, true);
  return read;
}

int Rip(const char* image, const char* output) {
  Descriptor in(::open(image, O_RDONLY | O_CLOEXEC));
  if (in.Get() < 0) return Fail(image);
  struct stat st {};
  if (::fstat(in.Get(), &st) != 0) return Fail(image);
  const DWORD dwSectors = static_cast<DWORD>(st.st_size / kSectorBytes);
  const DWORD dwImage = dwSectors * kSectorBytes;
  const DWORD dwData = (dwImage / kChunkBytes) * OutBytes(kChunkBytes) + OutBytes(dwImage % kChunkBytes);

  Descriptor out(::open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (out.Get() < 0) return Fail(output);
  BYTE header[kHeaderBytes];
  PutHeader(header, dwData);
  if (!WriteAll(out.Get(), header, sizeof header)) return Fail(output);

  ReadChecksums read = TrackChecksums(dwImage);
  const auto chunk = std::make_unique_for_overwrite<BYTE[]>(kChunkBytes);
  std::uint32_t dwFileCrc = 0;
  bool readWhole = true;
  {
    Writer writer(out.Get());
    for (DWORD dwAt = 0; dwAt < dwImage && readWhole; dwAt += kChunkBytes) {
      const DWORD dwIn = std::min(kChunkBytes, dwImage - dwAt);
      readWhole = ReadAll(in.Get(), chunk.get(), dwIn, dwAt);
      if (!readWhole) break;
      BYTE* lpOut = writer.Next();
      writer.Hand(ConvertChunk(chunk.get(), dwIn, lpOut, read));
    }
    if (!writer.Finish()) {
      errno = writer.Error();  // the writing thread's, not this one's
      return Fail(output);
    }
    dwFileCrc = writer.Crc();
  }
  if (!readWhole) return Fail(image);
  if (!out.Close()) return Fail(output);
  std::fprintf(stderr, "floor_rip: %s: %u sectors of audio, CRC-32 %08x; read CRC-32 %08x, AccurateRip v1 %08x v2 %08x\n",
               output, dwSectors, dwFileCrc, read.dwCrc, read.sums.V1(), read.sums.V2());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: floor_rip IMAGE.bin OUT.wav\n");
    return 2;
  }
  if (!BuildRateTables()) {
    std::fprintf(stderr, "floor_rip: the rate tables cannot be built\n");
    FreeRateTables();
    return 1;
  }
  const int status = Rip(argv[1], argv[2]);
  FreeRateTables();
  return status;
}
