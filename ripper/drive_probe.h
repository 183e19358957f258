// The drive probe (sondrift-disc --analyze): what secure reading needs to know of a drive,
// measured by reading the disc in it through the Disc seam, each finding a line that says what was
// measured and how sure it is.
//
// The content of the reads decides where it can, as load on the machine never changes it: a
// stretch of audio is read twice with more sectors read between than a drive's cache holds, and
// the sectors whose two reads differ (a scratch, an unsteady drive) are the probe's witnesses. A
// witness read again gives the same bytes when the answer came from the drive's cache and new ones
// when it came from the disc, which measures the cache to the sector; and the bytes that differ
// between its reads are those honest C2 pointers flag. Where no sector varies, the cache can only
// be timed, which the finding says is unsure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/disc/disc.h"
#include "ripper/album.h"

namespace probe {

enum class Sureness { kSure, kLikely, kUnsure };

struct Finding {
  std::string topic;   // "cache", "C2 pointers", ...
  std::string result;  // what the drive does
  std::string how;     // what was measured
  Sureness sureness = Sureness::kSure;
};

// "TOPIC: RESULT (HOW; sure)" and a newline; "likely" or "unsure" in place of "sure".
std::string FindingLine(const Finding& finding);

// The sectors [first, end) the probe reads: the longest run of consecutive audio tracks in one
// session. Empty (first == end) when the disc has no audio.
struct Area {
  std::int32_t first = 0;
  std::int32_t end = 0;
};
Area AudioArea(const Album& album);

// The stretch read twice at the start of the area, and the most read between its two reads.
inline constexpr std::uint32_t kComparedSectors = 750;
inline constexpr std::uint32_t kMostCacheSectors = 4500;

// Two reads of the compared stretch, and what they show.
struct Comparison {
  std::int32_t first = 0;        // the stretch [first, end)
  std::int32_t end = 0;
  std::uint32_t between = 0;     // sectors read between the two reads
  std::int32_t walkNext = 0;     // where the reads between stopped, in [end, the area's end)
  bool readFailed = false;       // a read of the stretch failed: nothing compared
  std::vector<std::int32_t> varying;  // sectors whose two reads differ, ascending
  bool c2Given = false;          // the drive gave C2 pointers with its reads
  std::uint64_t bytesDiffering = 0;         // bytes that differ between the two reads
  std::uint64_t bytesDifferingFlagged = 0;  // of those, flagged in either read
  std::uint64_t bytesAlikeFlagged = 0;      // bytes that read alike but are flagged in either read
};

// Reads the stretch at the start of `area` (up to kComparedSectors, leaving the rest for reads
// between), then as many others as the area has up to kMostCacheSectors, then the stretch again.
Comparison CompareReads(disc::Disc& disc, Area area);

// The sectors that read differently each time, as the comparison found them.
Finding VaryingFinding(const Comparison& comparison);
// Whether the drive gives C2 pointers, and whether they flag the bytes that differ between reads
// and no others.
Finding C2Finding(const Comparison& comparison);

// The size of the drive's cache, measured on the comparison's first varying sector; with none,
// timed by `clock` (nanoseconds, steady).
using Clock = std::function<std::uint64_t()>;
Finding CacheFinding(disc::Disc& disc, Area area, const Comparison& comparison, const Clock& clock);
// The cache timed alone: a sector read again at once against one read after others.
Finding TimedCacheFinding(disc::Disc& disc, Area area, const Comparison& comparison, const Clock& clock);

// Whether the drive reads the audio before track 1: its pregap (from sector 0) and sectors before
// sector 0 (the end of the lead-in), two findings.
std::vector<Finding> BeforeTrackOne(disc::Disc& disc, const Album& album);

}  // namespace probe
