#include "ripper/image_rip.h"

#include <algorithm>
#include <cstdio>

#include "common/exit_status.h"
#include "platform/console/play_time.h"
#include "platform/files/output_files.h"
#include "platform/files/replacement.h"
#include "ripper/disc_ids.h"
#include "ripper/drive_model_setting.h"
#include "ripper/folder_files.h"
#include "ripper/image_files.h"
#include "ripper/messages.h"
#include "ripper/playlists.h"
#include "ripper/track_outcome.h"

namespace {

constexpr std::uint64_t kSectorSamples = 588;
constexpr std::uint64_t kSectorBytes = 2352;

// The ranges of `ranges` that lie in `track`, cut to it.
std::vector<SectorRange> Within(const std::vector<SectorRange>& ranges, const AlbumTrack& track) {
  const std::int64_t first = track.start, last = track.start + static_cast<std::int64_t>(track.sectors) - 1;
  std::vector<SectorRange> inside;
  for (const SectorRange& r : ranges)
    if (r.last >= first && r.first <= last) inside.push_back({std::max(r.first, first), std::min(r.last, last)});
  return inside;
}

// What a read of the image tells of one track: a record of its part when the read was whole
// and summed, else the read's ending alone.
RipResult PartOfRead(const RipResult& read, const std::optional<ImageSums>& sums, std::size_t piece,
                     const AlbumTrack& track, bool hidden) {
  RipResult part{read.ending, read.summary && !read.summary->Complete() ? read.summary->text : read.detail,
                 read.passedOn, std::nullopt};
  if (!sums || !read.summary) return part;
  const PieceSums& p = sums->pieces[piece];
  console::RunRecord r;
  r.file = r.copy = track.fileName;
  r.audio = r.copyAudio = true;
  r.sectors = p.bytes / kSectorBytes;
  r.copyBytes = r.readBytes = p.bytes;
  r.readCrc = p.crc;
  // The hidden track is no track of the table: no database holds its sums.
  if (!hidden) {
    r.accurateRip = p.accurateRip;
    r.ctdbCrc = p.ctdbCrc;
  }
  r.peakSample = p.peakSample;
  r.unreadable = Within(read.summary->unreadable, track);
  r.recovered = Within(read.summary->recovered, track);
  r.uncertain = Within(read.summary->uncertain, track);
  r.text = "complete";
  part.summary = std::move(r);
  return part;
}

// A part's outcome: the image's when its reads did not end whole; else damaged where the kept
// read has sectors of silence in the part, complete after one read, and under test and copy
// verified when the kept read's part equals an earlier read's (or every sector of the image
// agreed), unverified when not.
void JudgePart(TrackRip& part, const TrackRip& image, bool test) {
  const TrackRip::Outcome whole = image.outcome;
  if (whole == TrackRip::Outcome::kFailed || whole == TrackRip::Outcome::kStopped || !part.Last().summary) {
    part.outcome = whole == TrackRip::Outcome::kStopped ? whole : TrackRip::Outcome::kFailed;
    return;
  }
  if (!part.Last().summary->unreadable.empty()) {
    part.outcome = TrackRip::Outcome::kDamaged;
    return;
  }
  if (!test) {
    part.outcome = TrackRip::Outcome::kComplete;
    return;
  }
  const std::optional<std::uint32_t> last = TrackRip::CompareCrc(part.Last());
  for (std::size_t k = 0; k + 1 < part.reads.size(); ++k)
    if (last && TrackRip::CompareCrc(part.reads[k]) == last) {
      part.outcome = TrackRip::Outcome::kVerified;
      part.agreeing = k;
      return;
    }
  part.bySector = image.bySector && whole == TrackRip::Outcome::kVerified;
  part.outcome = part.bySector ? TrackRip::Outcome::kVerified : TrackRip::Outcome::kUnverified;
}

// The sums of the image a read left, when it left it whole at its name: decoded, its CRC the
// read CRC; none (the reason told when the image is not what the read wrote) else.
std::optional<ImageSums> SumsOfRead(const RipResult& read, const std::string& name, const std::vector<ImagePiece>& pieces,
                                    std::uint64_t discSamples) {
  const std::optional<console::RunRecord>& r = read.summary;
  if (read.ending != RipEnding::kComplete || !r || !r->Complete() || !r->copyAudio || !r->copyPartial.empty()) return std::nullopt;
  platform::Result<ImageSums> sums = SumImagePieces(name, pieces, discSamples);
  if (!sums.ok()) {
    Tell(sums.error());
    return std::nullopt;
  }
  if (!r->readCrc || sums->facts.audioCrc != *r->readCrc || sums->facts.audioBytes != r->readBytes) {
    Tell(name + ": its audio is not the audio read (CRC-32 " + HexId(sums->facts.audioCrc) + ", read CRC-32 " +
         (r->readCrc ? HexId(*r->readCrc) : std::string("none")) + ")");
    return std::nullopt;
  }
  return std::move(sums).value();
}

// The exit status after the image's rip, as after a track's.
int StatusAfter(const TrackRip& image, int passedOn) {
  if (passedOn) return exit_status::kFault;
  if (image.Good()) return exit_status::kComplete;
  if (image.outcome != TrackRip::Outcome::kStopped) return exit_status::kFault;
  const RipEnding ending = image.Last().ending;
  return ending == RipEnding::kSettings ? exit_status::kSetting
         : ending == RipEnding::kCancelled ? exit_status::kCancelled
                                           : exit_status::kFault;
}

// Each track's line on standard output when tested or checked, and on standard error when it is
// not good.
void ReportParts(const RipLog& log) {
  const bool checked = log.lookup->state != AccurateRipLookup::State::kNotAsked;
  for (const TrackLog& entry : log.tracks) {
    const AlbumTrack& track = TrackOf(*log.album, entry.track);
    const TrackRip& rip = *entry.rip;
    if (log.settings.plan.test || checked)
      std::printf("        track %02d: %s; AccurateRip: %s\n", track.number, rip.Status().c_str(),
                  DescribeVerdict(entry.verdict).c_str());
    if (!rip.Good())
      std::fprintf(stderr, "sondrift-disc: track %02d (in %s) is %s\n", track.number, track.fileName.c_str(),
                   rip.Status().c_str());
  }
  std::fflush(stdout);
}

}  // namespace

std::vector<ImagePiece> ImagePieces(const Album& album, const std::vector<std::size_t>& chosen) {
  std::vector<ImagePiece> pieces;
  std::size_t firstAudio = album.tracks.size(), lastAudio = 0;
  for (std::size_t i = 0; i < album.tracks.size(); ++i)
    if (album.tracks[i].audio) {
      firstAudio = std::min(firstAudio, i);
      lastAudio = i;
    }
  for (std::size_t index : chosen) {
    const AlbumTrack& track = TrackOf(album, index);
    pieces.push_back({static_cast<std::uint64_t>(track.start) * kSectorSamples, std::uint64_t{track.sectors} * kSectorSamples,
                      index != kHiddenTrack, index == firstAudio, index == lastAudio});
  }
  return pieces;
}

TrackLog EntryInImage(const RipLog& log, std::size_t index, std::size_t piece, const TrackLog& image,
                      const std::vector<std::optional<ImageSums>>& sums) {
  const AlbumTrack& track = TrackOf(*log.album, index);
  TrackLog entry;
  entry.track = index;
  entry.inImage = true;
  const TrackRip& whole = *image.rip;
  TrackRip rip;
  for (std::size_t k = 0; k < whole.reads.size(); ++k)
    rip.reads.push_back(PartOfRead(whole.reads[k], k < sums.size() ? sums[k] : std::nullopt, piece, track,
                                   index == kHiddenTrack));
  JudgePart(rip, whole, log.settings.plan.test);
  const std::optional<console::RunRecord>& last = rip.Last().summary;
  if (last) {
    entry.peak = last->Peak();
    entry.unreadable = last->unreadable;
    entry.uncertain = last->uncertain;
    entry.copyFacts = files::AudioFileFacts{files::AudioFileFormat::kFlac, 44100, 16, 2, last->readBytes, *last->readCrc, {}};
    if (index != kHiddenTrack) entry.verdict = CheckTrack(*log.lookup, index, last->accurateRip);
  }
  entry.recovered = Within(image.recovered, track);
  entry.disagreeing = Within(image.disagreeing, track);
  entry.rip = std::move(rip);
  return entry;
}

bool WriteImageLists(const Album& album, bool whole) {
  platform::Status written = files::ReplaceFile(kCueSheetName, ImageCueSheetText(album, !whole));
  if (written.ok()) written = files::ReplaceFile(kPlaylistName, ImagePlaylistText(album, !whole));
  if (!written.ok()) Tell(written.error());
  return written.ok();
}

int RipImage(const RipContext& rip, RipLog& log, Progress& progress) {
  const Album& album = rip.album;
  ImageLog& image = *log.image;
  const std::string& name = image.range.copyName;
  if ((progress.passedOn = rip.signals.Received()) != 0) return exit_status::kFault;
  std::printf("[1/1] image  %s  %s  tracks %02d to %02d\n", console::PlayTime(image.range.sectors).c_str(), name.c_str(),
              album.tracks.front().number, TrackOf(album, rip.chosen.back()).number);
  std::fflush(stdout);

  // The image's reads go through the track reader as a range of its own, the hidden track's place.
  Album imageAlbum = album;
  imageAlbum.hidden = image.range;
  RipLog imageLog;
  imageLog.album = &imageAlbum;
  imageLog.settings = log.settings;
  imageLog.lookup = log.lookup;
  const std::vector<ImagePiece> pieces = ImagePieces(album, rip.chosen);
  // The disc's audio, for the CUETools database: from track 1's start to the image's end.
  const std::uint64_t discSamples = static_cast<std::uint64_t>(ImageEnd(album) - album.tracks.front().start) * kSectorSamples;
  std::vector<std::optional<ImageSums>> sums;
  TrackRunner runner{rip.sondrift, rip.drive, DriveModelForTrack(rip.model, 0), {}, {}};
  runner.afterRead = [&](const RipResult& read) { sums.push_back(SumsOfRead(read, name, pieces, discSamples)); };
  image.entry = RipOneTrack(runner, imageLog, kHiddenTrack);
  image.entry.copyFacts = sums.empty() || !sums.back() ? std::nullopt : std::optional(sums.back()->facts);

  for (std::size_t k = 0; k < rip.chosen.size(); ++k) {
    TrackLog& entry = *std::find_if(log.tracks.begin(), log.tracks.end(), [&](const TrackLog& e) { return e.track == rip.chosen[k]; });
    entry = EntryInImage(log, rip.chosen[k], k, image.entry, sums);
    LookForPressing(rip, log, entry);
  }
  if (image.entry.copyFacts) {
    const std::vector<files::VorbisComment> tags = ImageTags(log);
    const files::FlacCueSheet sheet = ImageCueSheet(album);
    if (const platform::Status tagged = files::WriteFlacTags(name, tags, &sheet); !tagged.ok()) Tell(tagged.error());
  }
  ReportParts(log);
  WriteLog(log);

  const TrackRip& whole = *image.entry.rip;
  if (files::KindAt(name) == files::PathKind::kRegularFile) {
    progress.attempted = rip.chosen;
    for (const TrackLog& entry : log.tracks)
      if (!entry.rip->Good() || !whole.Good()) progress.incomplete.insert(entry.track);
  }
  for (const TrackLog& entry : log.tracks) progress.complete += whole.Good() && entry.rip->Good() ? 1 : 0;
  progress.passedOn = std::max(whole.Last().passedOn, rip.signals.Received());
  if (!whole.Good() && whole.Last().ending != RipEnding::kComplete)
    Tell("the image (" + name + ") was not ripped completely: " + whole.Last().detail);
  const int status = StatusAfter(whole, progress.passedOn);
  const bool partsGood = std::all_of(log.tracks.begin(), log.tracks.end(), [](const TrackLog& e) { return e.rip->Good(); });
  return status == exit_status::kComplete && !partsGood ? exit_status::kFault : status;
}
