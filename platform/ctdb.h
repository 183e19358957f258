// The part of a track that the CUETools database (CTDB) takes into its CRCs: zlib's CRC-32 of the
// 44.1 kHz 16-bit stereo bytes, read with the drive's offset corrected. The disc's first audio
// track leaves out its first 10 frames (5880 samples); the last audio track its last 10 frames
// plus the disc's audio length modulo 10 frames. Every other track is taken whole.
//
// The rule is the CUETools sources' (cuetools.net, commit e90b1a86): the database's stride of
// 10 x 588 x 2 16-bit words (CUETools.CTDB/CUEToolsDB.cs, line 509), the last stride of one
// stride plus the disc's length modulo a stride (CUETools.AccurateRip/CDRepair.cs, line 29), and
// CTDBCRC skipping half a stride at the disc's start and half the last stride at its end
// (CUETools.AccurateRip/AccurateRip.cs, lines 399-445; CDRepair.cs TrackCRC, lines 98-101).
#pragma once

#include <cstdint>
#include <span>

namespace platform {

inline constexpr std::uint64_t kCtdbStrideSamples = 10 * 588;

// The samples of a track that its CRC takes: [first, end), counted from the track's start (0).
struct CtdbWindow {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  std::uint64_t Samples() const { return end > first ? end - first : 0; }
};

// The window of a track of trackSamples samples, the disc's first and/or last audio track or
// neither, on a disc whose audio (first audio track's start to the audio's end) is discSamples.
CtdbWindow CtdbWindowOf(std::uint64_t trackSamples, bool firstTrack, bool lastTrack, std::uint64_t discSamples);

// The CRC-32 `crc` followed by those of the stereo samples in `samples` (4 bytes each; a trailing
// part of a sample is ignored) that lie inside `window`, the first of them at `position` (0-based)
// in the track.
std::uint32_t UpdateCtdbCrc(std::uint32_t crc, std::span<const std::uint8_t> samples, std::uint64_t position,
                            CtdbWindow window);

}  // namespace platform
