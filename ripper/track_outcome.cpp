#include "ripper/track_outcome.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "ripper/ctdb_check.h"
#include "ripper/playlists.h"
#include "ripper/wav_scan.h"

namespace {

std::string CrcText(const RipResult& read) {
  const std::optional<std::uint32_t> crc = TrackRip::CompareCrc(read);
  return crc ? HexId(*crc) : "none";
}

// The data blocks of a read whose own file is at the track's name, taken out of its record (the
// reads keep their records to the end of the disc; their blocks are needed only until the next
// read). A read that left no file of its own there (none, or its audio beside the file) has none.
std::optional<DataBlocks> TakeBlocks(RipResult& read) {
  if (!read.summary || !read.summary->audio || !read.summary->partial.empty()) return std::nullopt;
  DataBlocks blocks{read.summary->dataBytes, std::move(read.summary->blockCrcs)};
  read.summary->blockCrcs = {};
  return blocks;
}

// Where consecutive reads that disagree differ, from their records, as the reads come.
class Disagreement {
 public:
  explicit Disagreement(std::int32_t trackStart) : start_(trackStart) {}

  // `suspects`: the ranges the read settled sector by sector (Suspects() when it was made).
  void Add(RipResult& read, const std::vector<SectorRange>& suspects) {
    std::optional<DataBlocks> blocks = TakeBlocks(read);
    const std::optional<std::uint32_t> crc = TrackRip::CompareCrc(read);
    settled_ = false;
    if (reads_++ > 0 && before_ && blocks && crc != beforeCrc_) {
      const std::vector<SectorRange> differing = DifferingSectors(*before_, *blocks, start_);
      for (const SectorRange& range : differing) ranges_.push_back(range);
      settled_ = !suspects.empty() && read.summary && read.summary->uncertain.empty() && Within(differing, suspects);
    }
    before_ = std::move(blocks);
    beforeCrc_ = crc;
    copyWhole_ = read.summary && read.summary->Complete() && read.summary->copyAudio && read.summary->copyPartial.empty();
  }
  int Reads() const { return reads_; }
  // The sectors where reads so far differed, a sector wider on each side: the next read settles
  // each of them on values two of its reads agree on.
  std::vector<SectorRange> Suspects() const {
    std::vector<SectorRange> wider;
    for (const SectorRange& r : ranges_) wider.push_back({r.first - 1, r.last + 1});
    return JoinRanges(std::move(wider));
  }
  // Whether the latest read settled every sector where it differs from the read before it:
  // there the values two of its reads agreed on, elsewhere those of the reads before.
  bool Settled() const { return settled_; }
  // Whether the latest read left its exact copy whole at the track's name: outside the suspects,
  // that copy holds values two reads agreed on, and the next read takes them from it.
  bool CopyWhole() const { return copyWhole_; }
  // The ranges, joined.
  std::vector<SectorRange> Ranges() && { return JoinRanges(std::move(ranges_)); }

 private:
  std::int32_t start_;
  int reads_ = 0;
  std::optional<DataBlocks> before_;  // the last read's
  std::optional<std::uint32_t> beforeCrc_;
  std::vector<SectorRange> ranges_;
  bool settled_ = false;
  bool copyWhole_ = false;

  static bool Within(const std::vector<SectorRange>& ranges, const std::vector<SectorRange>& outer) {
    return std::all_of(ranges.begin(), ranges.end(), [&](const SectorRange& r) {
      return std::any_of(outer.begin(), outer.end(), [&](const SectorRange& o) { return o.first <= r.first && r.last <= o.last; });
    });
  }
};

// "F-L,F,..." for SONDRIFT_SUSPECT_SECTORS.
std::string SuspectSetting(const std::vector<SectorRange>& ranges) {
  std::string text;
  for (const SectorRange& r : ranges) {
    if (!text.empty()) text += ',';
    text += std::to_string(r.first);
    if (r.last != r.first) text += "-" + std::to_string(r.last);
  }
  return text;
}

}  // namespace

TrackLog RipOneTrack(const TrackRunner& runner, const RipLog& log, std::size_t index) {
  const AlbumTrack& track = TrackOf(*log.album, index);
  TrackLog entry;
  entry.track = index;
  Disagreement disagreement(track.start);
  const auto read = [&] {
    const int pass = disagreement.Reads() + 1;
    // A test read's summary would tell what its copy tells again: it goes into its record only.
    const bool testRead = log.settings.plan.test && pass == 1;
    const std::vector<SectorRange> suspects = disagreement.Suspects();
    // After a disagreement only the sectors around those that differed are read again.
    std::string agreed;
    if (!suspects.empty() && !track.copyName.empty() && disagreement.CopyWhole())
      agreed = std::to_string(track.start) + "," + std::filesystem::absolute(track.copyName).string();
    RipResult result = RipTrack(runner.sondrift, runner.drive, runner.driveModel, track, pass,
                                runner.discProgress ? runner.discProgress(pass) : std::string(), log.settings.plan.test,
                                testRead, SuspectSetting(suspects), agreed);
    if (runner.afterRead) runner.afterRead(result);
    disagreement.Add(result, suspects);
    return result;
  };
  const auto settled = [&](const TrackRip&) { return disagreement.Settled(); };
  const auto disagree = [&](const TrackRip& rip) {
    std::fprintf(stderr,
                 "sondrift-disc: track %02d: read %zu (read CRC-32 %s) agrees with no read before it; reading again\n",
                 track.number, rip.reads.size(), CrcText(rip.Last()).c_str());
  };
  entry.rip = RipWithPlan(read, log.settings.plan, disagree, settled);
  const TrackRip& rip = *entry.rip;
  if (rip.Last().summary) entry.peak = rip.Last().summary->Peak();
  entry.disagreeing = std::move(disagreement).Ranges();
  const std::optional<console::RunRecord>& summary = rip.Last().summary;
  if (summary) {
    entry.unreadable = summary->unreadable;
    entry.uncertain = summary->uncertain;
  }
  std::vector<SectorRange> recovered;
  for (const RipResult& r : rip.reads)
    if (r.summary) recovered.insert(recovered.end(), r.summary->recovered.begin(), r.summary->recovered.end());
  entry.recovered = JoinRanges(std::move(recovered));
  // Wherever the kept read has sums, the response judges them, however the reads went: it can
  // prove a track whose reads disagreed, or tell that a damaged one is not accurate.
  // The hidden track has no entry in a response: it is not checked.
  if (summary && summary->Complete() && index != kHiddenTrack) entry.verdict = CheckTrack(*log.lookup, index, summary->accurateRip);
  return entry;
}

void ReportTrack(const AlbumTrack& track, const TrackLog& entry, const RipLog& log) {
  const TrackRip& rip = *entry.rip;
  const bool checked = log.lookup->state != AccurateRipLookup::State::kNotAsked;
  const std::string ctdb = CtdbTrackWord(log, entry);
  if (log.settings.plan.test || checked || !ctdb.empty()) {
    std::printf("        %s; AccurateRip: %s%s\n", rip.Status().c_str(), DescribeVerdict(entry.verdict).c_str(),
                ctdb.empty() ? "" : ("; CTDB: " + ctdb).c_str());
    std::fflush(stdout);
  }
  if (rip.outcome == TrackRip::Outcome::kDamaged)
    std::fprintf(stderr, "sondrift-disc: track %02d (%s) is %s; see tracks.log for where\n", track.number,
                 track.fileName.c_str(), rip.Status().c_str());
  else if (rip.outcome == TrackRip::Outcome::kUnverified)
    std::fprintf(stderr, "sondrift-disc: track %02d (%s) is unverified: %zu reads, no two agree; the last is kept\n",
                 track.number, track.fileName.c_str(), rip.reads.size());
  else if (rip.Last().ending != RipEnding::kComplete)
    std::fprintf(stderr, "sondrift-disc: track %02d (%s) was not ripped completely: %s\n", track.number,
                 track.fileName.c_str(), rip.Last().detail.c_str());
}
