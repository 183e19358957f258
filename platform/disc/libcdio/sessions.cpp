#include "platform/disc/libcdio/sessions.h"

#include <cdio/mmc.h>

#include <array>
#include <vector>

namespace disc {
namespace {

constexpr unsigned kTimeoutMs = 10000;
constexpr std::size_t kEntryBytes = 11;

// Sets the sessions of toc from the first track number of each session after the first and
// the lead-out of each session; false (toc unchanged) when they do not fit its tracks.
bool SetSessions(TableOfContents& toc, const std::vector<std::uint8_t>& sessionOfTrack,
                 const std::vector<std::int32_t>& leadOuts) {
  // Fewer than two lead-outs means a single session, which needs no entry in toc.
  if (leadOuts.size() < 2 || sessionOfTrack.size() != toc.tracks.size()) return false;
  for (std::size_t i = 0; i + 1 < leadOuts.size(); ++i)
    if (leadOuts[i] >= leadOuts[i + 1]) return false;
  for (std::size_t t = 0; t < toc.tracks.size(); ++t) {
    const std::uint8_t s = sessionOfTrack[t];
    // A track must start before its own session's lead-out and, in the next check, not before the
    // lead-out of the session preceding it. A track left at 0 belongs to no session and fails
    // here.
    if (s < 1 || s > leadOuts.size() || toc.tracks[t].start >= leadOuts[s - 1]) return false;
    if (s > 1 && toc.tracks[t].start < leadOuts[s - 2]) return false;
  }
  for (std::size_t t = 0; t < toc.tracks.size(); ++t) toc.tracks[t].session = sessionOfTrack[t];
  toc.sessionLeadOuts = leadOuts;
  // The last session ends exactly where toc says the disc does.
  toc.sessionLeadOuts.back() = toc.leadOut;
  return true;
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
  // The first two bytes count what follows them, hence the 2; the cap keeps a longer claim inside
  // the buffer.
  const std::size_t length = std::min<std::size_t>(2 + (reply[0] << 8 | reply[1]), reply.size());
  std::vector<std::int32_t> leadOuts;
  std::vector<std::uint8_t> sessionOfTrack(toc.tracks.size(), 0);
  for (std::size_t at = 4; at + kEntryBytes <= length; at += kEntryBytes) {
    const std::uint8_t session = reply[at], adr = reply[at + 1] >> 4, point = reply[at + 3];
    if (adr != 1 || session == 0) continue;
    // Minutes, seconds and frames at 75 a second, less the 150 frames before sector 0: 00:02:00
    // becomes 0.
    const std::int32_t sector = (reply[at + 8] * 60 + reply[at + 9]) * 75 + reply[at + 10] - 150;
    if (point == 0xA2) {
      // Lead-outs are stored by position, so session 1 must come first and none may be skipped or
      // repeated.
      if (session != leadOuts.size() + 1) return;  // sessions out of order
      leadOuts.push_back(sector);
    } else if (point >= toc.firstTrack && point <= toc.lastTrack) {
      sessionOfTrack[point - toc.firstTrack] = session;
    }
  }
  SetSessions(toc, sessionOfTrack, leadOuts);
}

}  // namespace disc
