// Test discs: CUE/BIN images with chosen tracks, catalog number, pregaps and silent ranges,
// filled with deterministic music-like audio that never repeats (a melody, a bass line and a
// little noise, all from a seed), so that any 128-byte window of a track is found in one place
// only. Tests compute the bytes any sector must hold with FillSectors and compare.
//
// Layout: the BIN's sector n is the disc's logical sector n (libcdio's LSN; Red Book 00:02.00 is
// sector 0). Each track is its pregap (INDEX 00, in the BIN) followed by its body (INDEX 01 on):
// a first track with a pregap therefore starts after 00:02.00.
//
// The command-line tool make_test_disc writes one image:
//   make_test_disc [options] OUT.cue
//     --tracks N[,N...]     body lengths of tracks 1, 2, ... in sectors (required)
//     --pregaps N[,N...]    INDEX 00 pregap lengths in sectors, per track (default none)
//     --catalog DIGITS      CATALOG line: the 13-digit UPC/EAN (default none)
//     --silence FIRST+COUNT sectors FIRST..FIRST+COUNT-1 are digital silence (repeatable)
//     --seed N              seed of the audio (default 1)
//     --bin NAME            name of the data file beside the sheet (default OUT's name, .bin)
//   It writes OUT.cue and the BIN, and prints one line with the tracks and total sectors.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace test_disc {

constexpr std::uint32_t kSectorBytes = 2352;

struct Track {
  std::int32_t sectors = 0;  // from INDEX 01 to the next track's pregap (or the end)
  std::int32_t pregap = 0;   // INDEX 00 sectors before INDEX 01
};

struct SilentRange {
  std::int32_t first = 0;  // logical sector
  std::int32_t count = 0;
};

struct DiscPlan {
  std::vector<Track> tracks;          // tracks 1, 2, ...
  std::string catalog;                // 13 digits, or empty for no CATALOG line
  std::vector<SilentRange> silences;  // digital silence
  std::uint64_t seed = 1;
};

// Where the plan's tracks lie.
struct Layout {
  std::vector<std::int32_t> trackStarts;  // logical sector of each track's INDEX 01
  std::vector<std::int32_t> pregapStarts; // logical sector of each track's INDEX 00
  std::int32_t leadOut = 0;               // total sectors of the BIN
};
Layout LayoutOf(const DiscPlan& plan);

// The raw bytes of sectors first..first+count-1 (count x 2352 bytes into out; out must hold them).
// Sectors outside the disc read as silence.
void FillSectors(const DiscPlan& plan, std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out);

// The cue sheet's text, naming `binName` as its data file.
std::string CueSheet(const DiscPlan& plan, const std::string& binName);

// Writes the sheet at cuePath and its BIN (binName beside it; empty: the sheet's name with .bin).
// Throws std::runtime_error naming the file when it cannot be written, std::invalid_argument for
// a plan without tracks, with negative lengths, more than 99 tracks or a catalog not of 13 digits.
void WriteImage(const DiscPlan& plan, const std::string& cuePath, const std::string& binName = "");

}  // namespace test_disc
