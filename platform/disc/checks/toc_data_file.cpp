/*
 * Finds which bytes of an open file are its data. The name alone decides how: a ".wav" ending
 * leads to a walk over the RIFF chunks until the data chunk, which must follow an accepted format
 * chunk, while any other file is taken whole by its size, its contents unread. Contents are read
 * at explicit positions, so the descriptor's own offset is neither used nor moved.
 */
#include "platform/disc/checks/toc_data_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace disc {
namespace {

constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::size_t kPcmFormatBytes = 16;

// Little-endian. The casts come before the shifts because a byte of 0x80 or more shifted by 24
// would not fit an int.
std::uint32_t Word32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Word16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// A short read, as at the end of the file, counts as a failure.
bool ReadAt(int fd, std::int64_t at, std::uint8_t* out, std::size_t bytes) {
  return pread(fd, out, bytes, static_cast<off_t>(at)) == static_cast<ssize_t>(bytes);
}

// The data chunk of a WAVE file of `size` bytes.
platform::Result<TocFileData> WaveData(int fd, std::int64_t size, const std::string& name) {
  const std::string what = "\"" + name + "\" is not a WAVE file of 16-bit stereo 44.1 kHz PCM";
  std::array<std::uint8_t, 12> riff{};
  if (!ReadAt(fd, 0, riff.data(), riff.size()) || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
      std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
    return platform::Failure{what};
  bool format = false;
  for (std::int64_t at = 12; at + static_cast<std::int64_t>(kChunkHeaderBytes) <= size;) {
    std::array<std::uint8_t, kChunkHeaderBytes + kPcmFormatBytes> chunk{};
    if (!ReadAt(fd, at, chunk.data(), kChunkHeaderBytes)) return platform::Failure{what};
    // Held in 64 bits so that adding a size near 4 GiB to a position cannot overflow.
    const std::int64_t bytes = Word32(chunk.data() + 4);
    const std::int64_t body = at + static_cast<std::int64_t>(kChunkHeaderBytes);
    if (std::memcmp(chunk.data(), "fmt ", 4) == 0) {
      // A longer format chunk is accepted, but only its first 16 bytes are read.
      if (bytes < static_cast<std::int64_t>(kPcmFormatBytes) ||
          !ReadAt(fd, body, chunk.data() + kChunkHeaderBytes, kPcmFormatBytes))
        return platform::Failure{what};
      const std::uint8_t* f = chunk.data() + kChunkHeaderBytes;
      if (Word16(f) != 1 || Word16(f + 2) != 2 || Word32(f + 4) != 44100 || Word16(f + 14) != 16)
        return platform::Failure{what};
      format = true;
    } else if (std::memcmp(chunk.data(), "data", 4) == 0) {
      if (!format) return platform::Failure{what + " (its data comes before its format)"};
      // A size that claims more than the file holds is cut to what is there: with the body at 44
      // in a file of 144 bytes, a claimed 1000 becomes 100.
      return TocFileData{true, body, std::min(bytes, size - body)};
    }
    // A chunk of 5 bytes takes 6.
    at = body + bytes + (bytes & 1);  // chunks are padded to an even length
  }
  return platform::Failure{what + " (it has no data chunk)"};
}

}  // namespace

platform::Result<TocFileData> ReadTocFileData(int fd, const std::string& name) {
  struct stat st;
  if (fstat(fd, &st) != 0) return platform::Failure{"cannot read \"" + name + "\": " + std::strerror(errno)};
  const std::int64_t size = st.st_size;
  // A name shorter than four characters gets an empty ending and so counts as raw.
  std::string ending = name.size() >= 4 ? name.substr(name.size() - 4) : "";
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ending == ".wav") return WaveData(fd, size, name);
  return TocFileData{false, 0, size};
}

}  // namespace disc
