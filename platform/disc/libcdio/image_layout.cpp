/*
 * Maps the sectors of a CUE sheet's data file to sectors of the disc. PlaceSheet parses the
 * sheet's text for sessions and gaps, then walks the tracks once with a Placer, which collects
 * runs and keeps a shift that grows with each silence or session gap. Track starts, lead-outs and
 * runs take their positions from that shift, so the order of steps in the loop decides the result.
 * DiscSector translates single sectors through the finished runs; WithoutGapLines works on the
 * text alone.
 */
#include "platform/disc/libcdio/image_layout.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace disc {
namespace {

// What lies between two sessions on a disc.
constexpr std::int32_t kFirstLeadOut = 6750;
constexpr std::int32_t kLaterLeadOut = 2250;
constexpr std::int32_t kLeadIn = 4500;
constexpr std::int32_t kSessionPregap = 150;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// MM:SS:FF as sectors; -1 when it is not one.
std::int32_t Sectors(const std::string& msf) {
  int m = 0, s = 0, f = 0;
  char c1 = 0, c2 = 0;
  std::istringstream in(msf);
  if (!(in >> m >> c1 >> s >> c2 >> f) || c1 != ':' || c2 != ':' || m < 0 || m > 99 || s < 0 || s > 59 || f < 0 ||
      f > 74)
    return -1;
  // 00:02:00 gives (0 * 60 + 2) * 75 + 0 = 150 sectors.
  return (m * 60 + s) * 75 + f;
}

// What the sheet says of each track beyond libcdio: its session and its gaps of silence.
struct SheetTrack {
  std::uint8_t session = 1;
  std::int32_t pregap = 0, postgap = 0;
};

// A gap line belongs to the last TRACK above it; a malformed or zero gap is ignored, and a later
// one replaces an earlier.
std::vector<SheetTrack> ReadSheetTracks(const std::string& sheet) {
  std::vector<SheetTrack> tracks;
  std::uint8_t session = 1;
  std::istringstream lines(sheet);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string keyword, what;
    words >> keyword >> what;
    keyword = Upper(keyword);
    if (keyword == "TRACK") tracks.push_back({session, 0, 0});
    else if (keyword == "REM" && Upper(what) == "SESSION" && !tracks.empty()) {
      int number = 0;
      words >> number;
      // Takes effect from the next TRACK line; a number that repeats or skips ahead is ignored.
      if (number == session + 1) session = static_cast<std::uint8_t>(number);
    } else if ((keyword == "PREGAP" || keyword == "POSTGAP") && !tracks.empty() && Sectors(what) > 0) {
      (keyword == "PREGAP" ? tracks.back().pregap : tracks.back().postgap) = Sectors(what);
    }
  }
  return tracks;
}

// Where `track` (libcdio's sectors, the file's) begins in the file: at its INDEX 00, if it has one.
std::int32_t FilePregapStart(CdIo_t* cdio, const TrackInfo& track, int trackOffset) {
  const lsn_t pregap = cdio_get_track_pregap_lsn(cdio, static_cast<track_t>(track.number - trackOffset));
  return pregap != CDIO_INVALID_LSN && pregap >= 0 && pregap < track.start ? pregap : track.start;
}

// Builds the runs as the disc's sectors are walked from 0.
class Placer {
 public:
  // The file's sectors up to `fileSector` (from where the last run of the file ended).
  void FileUpTo(std::int32_t fileSector) {
    if (fileSector > fileAt_) runs_.push_back({fileAt_ + shift_, fileAt_, fileSector - fileAt_, false});
    // max keeps the walk from going back, so no file sector is placed twice.
    fileAt_ = std::max(fileAt_, fileSector);
  }
  void Silence(std::int32_t sectors) {
    // Only the shift grows here: the next file sector stays the same but lands further along the
    // disc.
    runs_.push_back({fileAt_ + shift_, 0, sectors, true});
    shift_ += sectors;
  }
  void Skip(std::int32_t sectors) { shift_ += sectors; }  // between sessions: no run
  std::int32_t DiscAt() const { return fileAt_ + shift_; }
  std::int32_t Shift() const { return shift_; }
  std::vector<SectorRun> Runs() && { return std::move(runs_); }

 private:
  std::vector<SectorRun> runs_;
  std::int32_t fileAt_ = 0;
  std::int32_t shift_ = 0;  // disc sector minus file sector where the walk is
};

}  // namespace

SheetLayout PlaceSheet(CdIo_t* cdio, const std::string& sheet, int trackOffset, TableOfContents& toc) {
  const std::vector<SheetTrack> tracks = ReadSheetTracks(sheet);
  if (tracks.size() != toc.tracks.size()) return {};
  bool placed = false;
  for (std::size_t t = 0; t < tracks.size(); ++t)
    placed = placed || tracks[t].pregap > 0 || tracks[t].postgap > 0 || tracks[t].session != 1;
  if (!placed) return {};
  // Positions go into a copy, since the loop still needs toc's file sectors for later tracks.
  TableOfContents disc = toc;
  disc.sessionLeadOuts.clear();
  SheetLayout layout;
  Placer walk;
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    const std::int32_t fileBegin = FilePregapStart(cdio, toc.tracks[t], trackOffset);
    const bool newSession = t > 0 && tracks[t].session != tracks[t - 1].session;
    walk.FileUpTo(fileBegin);
    if (newSession) {
      disc.sessionLeadOuts.push_back(walk.DiscAt());
      const bool ownPregap = fileBegin < toc.tracks[t].start || tracks[t].pregap > 0;
      // Without a pregap of its own, the second session starts 6750 + 4500 + 150 = 11400 sectors
      // past the first lead-out; a third, 2250 + 4500 + 150 = 6900 past the second.
      walk.Skip((disc.sessionLeadOuts.size() == 1 ? kFirstLeadOut : kLaterLeadOut) + kLeadIn +
                (ownPregap ? 0 : kSessionPregap));
    }
    // Taken after the session gap but before the silence, so index 0 falls where the PREGAP
    // begins.
    layout.pregapStarts.push_back(walk.DiscAt());
    if (tracks[t].pregap > 0) walk.Silence(tracks[t].pregap);
    // An INDEX 01 at file sector 310, after 150 sectors of silence, starts at 460.
    disc.tracks[t].start = toc.tracks[t].start + walk.Shift();
    disc.tracks[t].session = tracks[t].session;
    if (tracks[t].postgap > 0) {
      // The track's own data must be placed before its silence; it ends at the next track's INDEX
      // 00 or the lead-out.
      walk.FileUpTo(t + 1 < tracks.size() ? FilePregapStart(cdio, toc.tracks[t + 1], trackOffset) : toc.leadOut);
      walk.Silence(tracks[t].postgap);
    }
  }
  walk.FileUpTo(toc.leadOut);
  disc.leadOut = walk.DiscAt();
  if (!disc.sessionLeadOuts.empty()) disc.sessionLeadOuts.push_back(disc.leadOut);
  layout.runs = std::move(walk).Runs();
  toc = std::move(disc);
  return layout;
}

std::int32_t DiscSector(const std::vector<SectorRun>& runs, std::int32_t fileSector) {
  const SectorRun* last = nullptr;
  for (const SectorRun& run : runs) {
    if (run.silent) continue;
    // File runs follow one another from sector 0 without holes, so the upper bound alone finds the
    // right one.
    if (fileSector < run.fileFirst + run.count) return run.discFirst + (fileSector - run.fileFirst);
    last = &run;
  }
  // A sector past the last file run, such as the lead-out, keeps that run's shift.
  return last ? last->discFirst + (fileSector - last->fileFirst) : fileSector;
}

std::string WithoutGapLines(const std::string& sheet, bool& removed) {
  removed = false;
  std::string out;
  std::istringstream lines(sheet);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    keyword = Upper(keyword);
    if (keyword == "PREGAP" || keyword == "POSTGAP") {
      removed = true;
      continue;
    }
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace disc
