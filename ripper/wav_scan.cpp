/*
 * Takes a 16-bit PCM WAV file's data to a byte count and CRC-32, and turns two reads' block CRCs
 * into the disc sectors where they differ. FindData walks the chunks and leaves the stream at the
 * first data byte, where ScanWav reads on. DifferingSectors opens no file: it maps each unequal
 * block through SectorOfByte, merging as it goes. JoinRanges merges ranges given in any order, so
 * it sorts first.
 */
#include "ripper/wav_scan.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <span>

#include "platform/console/run_record.h"
#include "platform/crc32.h"

namespace {

std::uint32_t Le32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  // The top byte is widened to unsigned before its shift: as an int, 0x80 or more would reach the
  // sign bit.
  return u[0] | u[1] << 8 | u[2] << 16 | static_cast<std::uint32_t>(u[3]) << 24;
}

// Positions the stream at the data chunk of a 16-bit PCM file; its size, or nullopt.
std::optional<std::uint32_t> FindData(std::ifstream& in) {
  std::array<char, 12> riff{};
  if (!in.read(riff.data(), riff.size()) || std::string(riff.data(), 4) != "RIFF" ||
      std::string(riff.data() + 8, 4) != "WAVE")
    return std::nullopt;
  bool pcm16 = false;
  for (std::array<char, 8> chunk{}; in.read(chunk.data(), chunk.size());) {
    const std::uint32_t size = Le32(chunk.data() + 4);
    const std::string id(chunk.data(), 4);
    if (id == "data") return pcm16 ? std::optional(size) : std::nullopt;
    // Chunks are padded to an even length that the size field leaves out: size 5 skips 6 bytes.
    std::uint32_t skip = size + (size & 1);
    if (id == "fmt ") {
      std::array<char, 16> fmt{};
      if (size < fmt.size() || !in.read(fmt.data(), fmt.size())) return std::nullopt;
      pcm16 = (Le32(fmt.data()) & 0xffff) == 1 && (Le32(fmt.data() + 12) >> 16) == 16;
      // These 16 bytes are already read; the size check above keeps the subtraction from wrapping.
      skip -= static_cast<std::uint32_t>(fmt.size());
    }
    in.seekg(skip, std::ios::cur);
  }
  return std::nullopt;
}

// The logical sector that holds the 32 kHz data byte `byte` of a track.
std::int64_t SectorOfByte(std::uint64_t byte, std::int32_t trackStart) {
  // Multiplied before dividing to keep precision: byte 85332 is sample 21333, disc sample 29399,
  // the track's sector 49.
  const std::uint64_t sample44 = byte / 4 * 44100 / 32000;
  return trackStart + static_cast<std::int64_t>(sample44 / 588);
}

}  // namespace

std::optional<WavScan> ScanWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::optional<std::uint32_t> size = FindData(in);
  if (!size) return std::nullopt;
  WavScan scan;
  std::vector<std::uint8_t> block(64 * 1024);
  for (std::uint64_t left = *size; left > 0;) {
    const auto want = static_cast<std::streamsize>(std::min<std::uint64_t>(left, block.size()));
    in.read(reinterpret_cast<char*>(block.data()), want);
    const auto got = static_cast<std::size_t>(in.gcount());
    // A file cut short ends here, so dataBytes counts the bytes read, not the size its header
    // claims.
    if (got == 0) break;
    const std::span<const std::uint8_t> bytes(block.data(), got);
    scan.dataCrc = platform::UpdateCrc32(scan.dataCrc, bytes);
    scan.dataBytes += got;
    left -= got;
  }
  return scan;
}

std::vector<SectorRange> DifferingSectors(const DataBlocks& a, const DataBlocks& b, std::int32_t trackStart) {
  constexpr std::size_t kBlock = console::kRecordBlockBytes;
  std::vector<SectorRange> ranges;
  const std::size_t blocks = std::max(a.blockCrcs.size(), b.blockCrcs.size());
  const std::uint64_t end = std::max(a.dataBytes, b.dataBytes);
  for (std::size_t i = 0; i < blocks; ++i) {
    const bool same = i < a.blockCrcs.size() && i < b.blockCrcs.size() && a.blockCrcs[i] == b.blockCrcs[i];
    if (same) continue;
    const std::uint64_t first = i * kBlock;
    const std::uint64_t last = std::min<std::uint64_t>(first + kBlock, end) - 1;
    const SectorRange range{SectorOfByte(first, trackStart), SectorOfByte(last, trackStart)};
    // Blocks ascend, so only the newest range can touch this one.
    if (!ranges.empty() && range.first <= ranges.back().last + 1)
      ranges.back().last = std::max(ranges.back().last, range.last);
    else
      ranges.push_back(range);
  }
  return ranges;
}

std::vector<SectorRange> JoinRanges(std::vector<SectorRange> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const SectorRange& a, const SectorRange& b) { return a.first < b.first; });
  std::vector<SectorRange> joined;
  for (const SectorRange& range : ranges) {
    // Sorting by first leaves the ends unordered, hence the max: 1004-1009, 1006-1010 and
    // 1011-1011 become 1004-1011.
    if (!joined.empty() && range.first <= joined.back().last + 1)
      joined.back().last = std::max(joined.back().last, range.last);
    else
      joined.push_back(range);
  }
  return joined;
}
