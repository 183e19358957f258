// What a run's summary must say of the audio as read, computed without any of KELP's code: zlib's
// CRC-32 of the bytes, and the AccurateRip checksums that whipper's accuraterip-checksum tool
// computes for them as a track of a disc.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sondrift_tests {

struct AccurateRipValues {
  std::uint32_t v1 = 0;
  std::uint32_t v2 = 0;
};

// whipper's checksums of `audio` (44.1 kHz stereo) as track `track` of `tracks` audio tracks;
// nullopt when the tool is not installed or fails.
std::optional<AccurateRipValues> WhipperAccurateRip(std::span<const std::uint8_t> audio, int track, int tracks);

// A 32-bit value as the summaries and run records write a checksum: 8 lower-case hex digits.
std::string Hex32(std::uint32_t value);

// zlib's CRC-32 of `bytes`, written so.
std::string Crc32Text(std::span<const std::uint8_t> bytes);

// "; read CRC-32 xxxxxxxx", and with `accurateRip` ", AccurateRip v1 xxxxxxxx v2 xxxxxxxx".
std::string ReadChecksumsText(std::span<const std::uint8_t> audio, std::optional<AccurateRipValues> accurateRip);

// ReadChecksumsText of `audio` as track `track` of `tracks`, with whipper's AccurateRip values.
std::string TrackChecksumsText(std::span<const std::uint8_t> audio, int track, int tracks);

}  // namespace sondrift_tests
