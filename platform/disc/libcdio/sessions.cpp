#include "platform/disc/libcdio/sessions.h"

#include <cdio/mmc.h>

#include <array>
#include <cctype>
#include <sstream>
#include <vector>

namespace disc {
namespace {

constexpr unsigned kTimeoutMs = 10000;
constexpr std::size_t kEntryBytes = 11;
// What lies between two sessions on a disc.
constexpr std::int32_t kFirstLeadOut = 6750;
constexpr std::int32_t kLaterLeadOut = 2250;
constexpr std::int32_t kLeadIn = 4500;
constexpr std::int32_t kSessionPregap = 150;

// Sets the sessions of toc from the first track number of each session after the first and
// the lead-out of each session; false (toc unchanged) when they do not fit its tracks.
bool SetSessions(TableOfContents& toc, const std::vector<std::uint8_t>& sessionOfTrack,
                 const std::vector<std::int32_t>& leadOuts) {
  if (leadOuts.size() < 2 || sessionOfTrack.size() != toc.tracks.size()) return false;
  for (std::size_t i = 0; i + 1 < leadOuts.size(); ++i)
    if (leadOuts[i] >= leadOuts[i + 1]) return false;
  for (std::size_t t = 0; t < toc.tracks.size(); ++t) {
    const std::uint8_t s = sessionOfTrack[t];
    if (s < 1 || s > leadOuts.size() || toc.tracks[t].start >= leadOuts[s - 1]) return false;
    if (s > 1 && toc.tracks[t].start < leadOuts[s - 2]) return false;
  }
  for (std::size_t t = 0; t < toc.tracks.size(); ++t) toc.tracks[t].session = sessionOfTrack[t];
  toc.sessionLeadOuts = leadOuts;
  toc.sessionLeadOuts.back() = toc.leadOut;
  return true;
}

// Where `track` (libcdio's sectors, the file's) begins in the file: at its INDEX 00, if it has one.
std::int32_t FilePregapStart(CdIo_t* cdio, const TrackInfo& track, int trackOffset) {
  const lsn_t pregap = cdio_get_track_pregap_lsn(cdio, static_cast<track_t>(track.number - trackOffset));
  return pregap != CDIO_INVALID_LSN && pregap >= 0 && pregap < track.start ? pregap : track.start;
}

// The runs of sessions that end in the file at `ends` (each later one beginning there), placed as
// a drive has them: the lead-out and the lead-in between them, and a pregap of 150 sectors for a
// session whose first track has none in the file.
std::vector<SectorRun> PlaceSessions(const TableOfContents& toc, const std::vector<std::int32_t>& ends,
                                     const std::vector<std::uint8_t>& sessionOfTrack) {
  std::vector<SectorRun> runs{{0, 0, ends.front()}};
  std::int32_t shift = 0;  // disc sector minus file sector in the session
  for (std::size_t s = 0; s < ends.size(); ++s) {
    // The first track of session s + 2.
    std::size_t first = 0;
    while (sessionOfTrack[first] != s + 2) ++first;
    const bool ownPregap = ends[s] < toc.tracks[first].start;
    shift += (s == 0 ? kFirstLeadOut : kLaterLeadOut) + kLeadIn + (ownPregap ? 0 : kSessionPregap);
    const std::int32_t fileEnd = s + 1 < ends.size() ? ends[s + 1] : toc.leadOut;
    runs.push_back({ends[s] + shift, ends[s], fileEnd - ends[s]});
  }
  return runs;
}

}  // namespace

void ReadDriveSessions(CdIo_t* cdio, TableOfContents& toc) {
  std::array<std::uint8_t, 4096> reply{};
  mmc_cdb_t cdb{};
  CDIO_MMC_SET_COMMAND(cdb.field, CDIO_MMC_GPCMD_READ_TOC);
  cdb.field[1] = 0x02;  // MSF
  cdb.field[2] = 0x02;  // the full table of contents
  cdb.field[6] = 1;     // from the first session on
  CDIO_MMC_SET_READ_LENGTH16(cdb.field, reply.size());
  if (mmc_run_cmd(cdio, kTimeoutMs, &cdb, SCSI_MMC_DATA_READ, reply.size(), reply.data()) != DRIVER_OP_SUCCESS) return;
  const std::size_t length = std::min<std::size_t>(2 + (reply[0] << 8 | reply[1]), reply.size());
  std::vector<std::int32_t> leadOuts;
  std::vector<std::uint8_t> sessionOfTrack(toc.tracks.size(), 0);
  for (std::size_t at = 4; at + kEntryBytes <= length; at += kEntryBytes) {
    const std::uint8_t session = reply[at], adr = reply[at + 1] >> 4, point = reply[at + 3];
    if (adr != 1 || session == 0) continue;
    const std::int32_t sector = (reply[at + 8] * 60 + reply[at + 9]) * 75 + reply[at + 10] - 150;
    if (point == 0xA2) {
      if (session != leadOuts.size() + 1) return;  // sessions out of order
      leadOuts.push_back(sector);
    } else if (point >= toc.firstTrack && point <= toc.lastTrack) {
      sessionOfTrack[point - toc.firstTrack] = session;
    }
  }
  SetSessions(toc, sessionOfTrack, leadOuts);
}

std::vector<SectorRun> ReadSheetSessions(CdIo_t* cdio, const std::string& sheet, int trackOffset,
                                         TableOfContents& toc) {
  std::vector<std::uint8_t> sessionOfTrack;
  std::vector<std::int32_t> ends;  // in the file: where each session but the last ends
  std::uint8_t session = 1;
  std::istringstream lines(sheet);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string keyword, what;
    int number = 0;
    words >> keyword;
    for (char& c : keyword) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (keyword == "TRACK") {
      // A session ends where the first track of the next begins: at its pregap, if it has one.
      if (session > ends.size() + 1 && sessionOfTrack.size() < toc.tracks.size())
        ends.push_back(FilePregapStart(cdio, toc.tracks[sessionOfTrack.size()], trackOffset));
      sessionOfTrack.push_back(session);
      continue;
    }
    if (keyword != "REM") continue;
    words >> what >> number;
    for (char& c : what) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (what == "SESSION" && number == session + 1 && !sessionOfTrack.empty()) session = static_cast<std::uint8_t>(number);
  }
  if (ends.empty()) return {};
  std::vector<std::int32_t> fileLeadOuts = ends;
  fileLeadOuts.push_back(toc.leadOut);
  TableOfContents placed = toc;
  if (!SetSessions(placed, sessionOfTrack, fileLeadOuts)) return {};
  const std::vector<SectorRun> runs = PlaceSessions(toc, ends, sessionOfTrack);
  for (TrackInfo& track : placed.tracks) track.start = DiscSector(runs, track.start);
  for (std::size_t s = 0; s < runs.size(); ++s) placed.sessionLeadOuts[s] = runs[s].discFirst + runs[s].count;
  placed.leadOut = placed.sessionLeadOuts.back();
  toc = std::move(placed);
  return runs;
}

std::int32_t DiscSector(const std::vector<SectorRun>& runs, std::int32_t fileSector) {
  for (std::size_t r = 0; r < runs.size(); ++r)
    if (fileSector < runs[r].fileFirst + runs[r].count || r + 1 == runs.size())
      return runs[r].discFirst + (fileSector - runs[r].fileFirst);
  return fileSector;
}

}  // namespace disc
