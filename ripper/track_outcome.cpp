#include "ripper/track_outcome.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace {

std::string CrcText(const RipResult& read) {
  const std::optional<std::uint32_t> crc = TrackRip::CompareCrc(read);
  return crc ? HexId(*crc) : "none";
}

// Where consecutive reads that disagree differ, joined.
std::vector<SectorRange> Disagreeing(const TrackRip& rip, const std::vector<std::optional<WavScan>>& scans,
                                     std::int32_t start) {
  std::vector<SectorRange> ranges;
  for (std::size_t k = 1; k < rip.reads.size() && k < scans.size(); ++k)
    if (scans[k - 1] && scans[k] && TrackRip::CompareCrc(rip.reads[k - 1]) != TrackRip::CompareCrc(rip.reads[k]))
      for (const SectorRange& range : DifferingSectors(*scans[k - 1], *scans[k], start)) ranges.push_back(range);
  return JoinRanges(std::move(ranges));
}

}  // namespace

TrackLog RipOneTrack(const TrackRunner& runner, const RipLog& log, std::size_t index) {
  const AlbumTrack& track = log.album->tracks[index];
  TrackLog entry;
  entry.track = index;
  std::vector<std::optional<WavScan>> scans;
  const auto read = [&] {
    const int pass = static_cast<int>(scans.size()) + 1;
    RipResult result = RipTrack(runner.sondrift, runner.drive, runner.driveModel, track, pass,
                                runner.discProgress ? runner.discProgress(pass) : std::string());
    scans.push_back(ScanWav(track.fileName));
    return result;
  };
  const auto disagree = [&](const TrackRip& rip) {
    std::fprintf(stderr,
                 "sondrift-disc: track %02d: read %zu (read CRC-32 %s) agrees with no read before it; reading again\n",
                 track.number, rip.reads.size(), CrcText(rip.Last()).c_str());
  };
  entry.rip = RipWithPlan(read, log.settings.plan, disagree);
  const TrackRip& rip = *entry.rip;
  if (rip.Last().summary) entry.peak = rip.Last().summary->Peak();
  entry.disagreeing = Disagreeing(rip, scans, track.start);
  const std::optional<console::RunRecord>& summary = rip.Last().summary;
  if (rip.Good()) entry.verdict = CheckTrack(*log.lookup, index, summary ? summary->accurateRip : std::nullopt);
  return entry;
}

void ReportTrack(const AlbumTrack& track, const TrackLog& entry, const RipLog& log) {
  const TrackRip& rip = *entry.rip;
  const bool checked = log.lookup->state != AccurateRipLookup::State::kNotAsked;
  if (log.settings.plan.test || checked) {
    std::printf("        %s; AccurateRip: %s\n", rip.Status().c_str(), DescribeVerdict(entry.verdict).c_str());
    std::fflush(stdout);
  }
  if (rip.outcome == TrackRip::Outcome::kUnverified)
    std::fprintf(stderr, "sondrift-disc: track %02d (%s) is unverified: %zu reads, no two agree; the last is kept\n",
                 track.number, track.fileName.c_str(), rip.reads.size());
  else if (rip.Last().ending != RipEnding::kComplete)
    std::fprintf(stderr, "sondrift-disc: track %02d (%s) was not ripped completely: %s\n", track.number,
                 track.fileName.c_str(), rip.Last().detail.c_str());
}
