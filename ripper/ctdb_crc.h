// The CRCs the CUETools database (CTDB) keeps of a disc: zlib's CRC-32 of the audio of the whole
// disc and of each audio track, as 44.1 kHz 16-bit stereo bytes read with the drive's offset
// corrected, leaving out the disc's first 10 frames (5880 samples) and its last 10 frames plus
// the disc's length modulo 10 frames. The disc's audio runs from the first audio track's start
// to the end of its audio (CtdbTocId's end); a track's runs from its start to the next track's,
// but the first track's starts after the disc's skipped start and the last track's ends before its
// skipped end, so that the track ranges, joined, are exactly the disc's (a disc's tracks are at
// least 4 seconds long, longer than what is skipped).
//
// The rule is the CUETools sources' (cuetools.net commit e90b1a86): the stride of 10 x 588 x 2
// 16-bit words the database uses (CUETools.CTDB/CUEToolsDB.cs, line 509); the last stride, one
// stride plus the disc's length modulo a stride (CUETools.AccurateRip/CDRepair.cs, line 29); the
// disc CRC skipping half a stride at the start and half the last stride at the end, and a track's
// range (CUETools.AccurateRip/AccurateRip.cs, CTDBCRC, lines 399-445; CDRepair.cs TrackCRC,
// lines 98-101).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

inline constexpr std::uint64_t kCtdbStrideSamples = 10 * 588;

// The samples of a track that its CRC takes: [first, end), counted from the track's start.
struct CtdbWindow {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  std::uint64_t Samples() const { return end > first ? end - first : 0; }
};

// The window of a track of trackSamples samples, the disc's first and/or last audio track or
// neither, on a disc of discSamples audio samples.
CtdbWindow CtdbWindowOf(std::uint64_t trackSamples, bool firstTrack, bool lastTrack, std::uint64_t discSamples);

// The CRC of a track from its samples (4 bytes each, from the track's start; a partial sample
// at the end is ignored), taking only those inside `window`.
std::uint32_t CtdbTrackCrc(std::span<const std::uint8_t> trackAudio, CtdbWindow window);

// zlib's crc32_combine: the CRC-32 of A then B from that of A, that of B and B's length.
std::uint32_t CombineCrc32(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t bytesB);

struct CtdbTrackPart {
  std::uint32_t crc = 0;      // CtdbTrackCrc of the track
  std::uint64_t samples = 0;  // its window's samples
};

// The disc CRC from every audio track's part, in order: their CRCs joined.
std::uint32_t CtdbDiscCrc(const std::vector<CtdbTrackPart>& tracks);
