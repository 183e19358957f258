/*
 * Measures how a drive reads a disc and words the results as findings. AudioArea chooses a run of
 * audio sectors, and CompareReads reads its beginning twice with other sectors read between,
 * tallying bytes that differ and bytes the C2 pointers flag. VaryingFinding and C2Finding only
 * interpret that Comparison, without touching the disc. BeforeTrackOne does reads of its own, for
 * the sectors ahead of track 1 and for the lead-in.
 */
#include "ripper/drive_probe.h"

#include <algorithm>

#include "ripper/drive_probe_reads.h"

namespace probe {
namespace {

constexpr std::uint32_t kRequest = 16;  // sectors a request of the compared stretch
// C2 pointers hold one bit for each byte of the raw sector.
constexpr std::uint32_t kC2Bytes = disc::kRawSectorBytes / 8;
constexpr std::int32_t kLeadInSectors = 150;  // the lead-in's last two seconds, before sector 0

std::string Span(std::int32_t first, std::int32_t last) {
  return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

// "200-203, 480" of ascending sectors, the first eight runs and how many more.
std::string Runs(const std::vector<std::int32_t>& sectors) {
  std::string text;
  std::size_t runs = 0;
  for (std::size_t i = 0; i < sectors.size();) {
    // i and j are the first and last index of a run of consecutive sectors, so the input must be
    // ascending and free of duplicates. Runs past the eighth are counted but not written.
    std::size_t j = i;
    while (j + 1 < sectors.size() && sectors[j + 1] == sectors[j] + 1) ++j;
    if (++runs <= 8) text += (text.empty() ? "" : ", ") + Span(sectors[i], sectors[j]);
    i = j + 1;
  }
  if (runs > 8) text += " and " + std::to_string(runs - 8) + " more runs";
  return text;
}

// The highest bit of a C2 byte belongs to the first of its eight data bytes: for byte 10 it is bit
// 5 of c2[1]. Empty pointers flag nothing.
bool Flagged(const std::vector<std::uint8_t>& c2, std::size_t at) {
  return !c2.empty() && ((c2[at / 8] >> (7 - at % 8)) & 1) != 0;
}

// The stretch's sectors read in requests of kRequest, appended to `out`; false when one fails.
bool ReadStretch(disc::Disc& disc, std::int32_t first, std::int32_t end, Delivered& out, bool& c2Given) {
  for (std::int32_t at = first; at < end; at += static_cast<std::int32_t>(kRequest)) {
    // The last request is cut to what is left, so 40 sectors are read as 16, 16 and 8.
    const auto count = static_cast<std::uint32_t>(std::min<std::int32_t>(kRequest, end - at));
    ReadOutcome read = ReadRun(disc, at, count);
    if (!read.status.ok()) return false;
    // One request without pointers clears this for good, and CompareReads passes the same flag to
    // both reads, so it stays true only if every request of both gave them.
    c2Given = c2Given && !read.delivered.c2.empty();
    // Zeros stand in for missing pointers to keep c2 in step with bytes, since Tally finds a
    // byte's flag by its offset in the whole stretch.
    if (read.delivered.c2.empty()) read.delivered.c2.assign(std::size_t{count} * kC2Bytes, 0);
    out.bytes.insert(out.bytes.end(), read.delivered.bytes.begin(), read.delivered.bytes.end());
    out.c2.insert(out.c2.end(), read.delivered.c2.begin(), read.delivered.c2.end());
  }
  return true;
}

// The byte-by-byte tallies of two reads of the stretch.
void Tally(const Delivered& a, const Delivered& b, Comparison& comparison) {
  for (std::int32_t s = 0; s < comparison.end - comparison.first; ++s) {
    bool differs = false;
    for (std::size_t at = std::size_t(s) * disc::kRawSectorBytes; at < std::size_t(s + 1) * disc::kRawSectorBytes; ++at) {
      const bool differing = a.bytes[at] != b.bytes[at];
      // A flag in either read counts, because when two reads differ the wrong bytes may be in
      // either of them.
      const bool flagged = Flagged(a.c2, at) || Flagged(b.c2, at);
      differs = differs || differing;
      comparison.bytesDiffering += differing;
      comparison.bytesDifferingFlagged += differing && flagged;
      comparison.bytesAlikeFlagged += !differing && flagged;
    }
    // Each sector is added at most once and in ascending order, as Runs needs.
    if (differs) comparison.varying.push_back(comparison.first + s);
  }
}

std::string Stretch(const Comparison& c) { return "sectors " + Span(c.first, c.end - 1); }

}  // namespace

std::string FindingLine(const Finding& finding) {
  const char* sure = finding.sureness == Sureness::kSure ? "sure" : finding.sureness == Sureness::kLikely ? "likely" : "unsure";
  return finding.topic + ": " + finding.result + " (" + finding.how + "; " + sure + ")\n";
}

Area AudioArea(const Album& album) {
  Area best;
  for (std::size_t i = 0; i < album.tracks.size();) {
    if (!album.tracks[i].audio) {
      ++i;
      continue;
    }
    // A run ends at a data track or a change of session, so the area never spans either.
    std::size_t j = i;
    while (j + 1 < album.tracks.size() && album.tracks[j + 1].audio && album.tracks[j + 1].session == album.tracks[i].session) ++j;
    const AlbumTrack& last = album.tracks[j];
    const Area run{album.tracks[i].start, last.start + static_cast<std::int32_t>(last.sectors)};
    // Of runs equally long the earliest stays. With no audio track the default Area is returned.
    if (run.end - run.first > best.end - best.first) best = run;
    i = j + 1;
  }
  return best;
}

Comparison CompareReads(disc::Disc& disc, Area area) {
  Comparison comparison;
  const std::int32_t size = area.end - area.first;
  comparison.first = area.first;
  // The compared stretch is at most a quarter of the area, but at least one sector, which leaves
  // the rest for the walk: an area of 100 sectors gives no more than 25, and one of 3 gives 1.
  comparison.end = area.first + std::min<std::int32_t>(kComparedSectors, std::max<std::int32_t>(1, size / 4));
  comparison.readFailed = size <= 0;
  if (comparison.readFailed) return comparison;
  Delivered a, b;
  bool c2Given = true;
  // The walk covers the sectors after the stretch. Without reads between, a drive's cache could
  // answer the second read with the bytes of the first, and varying sectors would look alike.
  Walk between(disc, comparison.end, area.end);
  comparison.between = std::min<std::uint32_t>(kMostCacheSectors, between.Length());
  // The order matters: first read, walk, second read. The || runs them left to right and stops at
  // the first failure.
  comparison.readFailed = !ReadStretch(disc, comparison.first, comparison.end, a, c2Given) ||
                          !between.Read(comparison.between) ||
                          !ReadStretch(disc, comparison.first, comparison.end, b, c2Given);
  // Set before the failure return, so it tells where the walk got to even when a read failed.
  comparison.walkNext = between.Next();
  if (comparison.readFailed) return comparison;
  comparison.c2Given = c2Given;
  Tally(a, b, comparison);
  return comparison;
}

Finding VaryingFinding(const Comparison& c) {
  const std::string how = "two reads of " + Stretch(c) + " with " + std::to_string(c.between) + " other sectors read between";
  // This comes first because a failed comparison was never tallied, and its empty list of varying
  // sectors would pass for "none".
  if (c.readFailed) return {"varying reads", "not measured", "a read of " + Stretch(c) + " or of the sectors after it failed", Sureness::kUnsure};
  if (c.varying.empty())
    return {"varying reads", "none",
            how + " agree byte for byte, so the cache is timed and the C2 pointers are not tried on bytes that vary",
            Sureness::kSure};
  const bool one = c.varying.size() == 1;
  return {"varying reads", (one ? "sector " : "sectors ") + Runs(c.varying) + (one ? " reads" : " read") + " differently each time", how,
          Sureness::kSure};
}

Finding C2Finding(const Comparison& c) {
  const std::string topic = "C2 pointers";
  if (c.readFailed) return {topic, "not measured", "a read of " + Stretch(c) + " failed", Sureness::kUnsure};
  if (!c.c2Given) return {topic, "none given", "the drive gave no pointers with its reads of " + Stretch(c), Sureness::kSure};
  const std::string alike = std::to_string(c.bytesAlikeFlagged) + " bytes that read alike flagged";
  // With nothing varying, the pointers cannot be shown to catch errors, so neither result here is
  // given as sure.
  if (c.varying.empty()) {
    if (c.bytesAlikeFlagged > 0)
      return {topic, "given, flagging bytes that read alike", alike + " in two reads of " + Stretch(c) + " that agree", Sureness::kLikely};
    return {topic, "given, flagging nothing on a clean read",
            "no byte flagged in two reads of " + Stretch(c) + " that agree; no byte varied to test them on", Sureness::kUnsure};
  }
  // Of 100 differing bytes with 90 flagged, 10 are missed. A single missed byte makes the pointers
  // "wrong", ahead of any flags on bytes that read alike.
  const std::uint64_t missed = c.bytesDiffering - c.bytesDifferingFlagged;
  const std::string varied = std::to_string(c.bytesDiffering) + " bytes of " + (c.varying.size() == 1 ? "sector " : "sectors ") +
                             Runs(c.varying) + " differ between two reads";
  if (missed > 0)
    return {topic, "wrong", varied + ", " + std::to_string(missed) + " of them not flagged; " + alike, Sureness::kSure};
  if (c.bytesAlikeFlagged > 0)
    return {topic, "honest, flagging more than varies", varied + ", each flagged; " + alike, Sureness::kLikely};
  return {topic, "honest", varied + ", each flagged, and no byte that reads alike", Sureness::kSure};
}

namespace {

// Sectors [first, end) read in requests of kRequest: the first that fails and its status, or none.
std::optional<std::pair<std::int32_t, disc::DriveStatus>> FirstFailing(disc::Disc& disc, std::int32_t first, std::int32_t end) {
  for (std::int32_t at = first; at < end; at += static_cast<std::int32_t>(kRequest)) {
    const auto count = static_cast<std::uint32_t>(std::min<std::int32_t>(kRequest, end - at));
    // The failing sector is the one the status names, or else the first of the request, which may
    // lie up to 15 sectors before the real one.
    if (const ReadOutcome read = ReadRun(disc, at, count); !read.status.ok())
      return std::pair{read.status.sectorKnown() ? read.status.failedSector() : at, read.status};
  }
  return std::nullopt;
}

Finding Pregap(disc::Disc& disc, const Album& album) {
  const std::string topic = "track 1's pregap";
  const AlbumTrack& one = album.tracks.front();
  if (one.number != 1 || !one.audio) return {topic, "not measured", "the disc's first track is no audio track 1", Sureness::kSure};
  if (one.start <= 0) return {topic, "none on this disc", "track 1 starts at sector 0", Sureness::kSure};
  // A track 1 that starts at sector 32 has the pregap 0-31.
  const std::string sectors = "sectors " + Span(0, one.start - 1);
  if (const auto failed = FirstFailing(disc, 0, one.start))
    return {topic, "not read", sectors + " read: sector " + std::to_string(failed->first) + " fails: " +
                                   DriveErrorText(failed->second.error()), Sureness::kSure};
  return {topic, "read", sectors + " read", Sureness::kSure};
}

Finding LeadIn(disc::Disc& disc) {
  const std::string topic = "sectors before 0";
  // Sector -1 is tried alone, since the search below counts on its starting sector having been
  // read.
  if (const ReadOutcome last = ReadRun(disc, -1, 1); !last.status.ok())
    return {topic, "not read", "sector -1 fails: " + std::string(DriveErrorText(last.status.error())), Sureness::kSure};
  // lowest is always a sector that was read. The search goes down one sector at a time and stops
  // at the first failure or at -150, where no failing sector is named because none was met.
  std::int32_t lowest = -1;
  while (lowest > -kLeadInSectors && ReadRun(disc, lowest - 1, 1).status.ok()) --lowest;
  return {topic, "read", "sectors " + std::to_string(lowest) + " to -1 of the lead-in read" +
                             (lowest > -kLeadInSectors ? ", sector " + std::to_string(lowest - 1) + " fails" : ""),
          Sureness::kSure};
}

}  // namespace

std::vector<Finding> BeforeTrackOne(disc::Disc& disc, const Album& album) {
  // Pregap takes the first track without checking that there is one.
  if (album.tracks.empty()) return {};
  return {Pregap(disc, album), LeadIn(disc)};
}

}  // namespace probe
