// The MMC commands the emulated drive carries out, as a drive answers them: the transfer is cut to
// the command's allocation length and the host's buffer; failures are CHECK CONDITION with
// fixed-format sense data.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "tests/emulated_drive/drive.h"
#include "tests/emulated_drive/sector_reads.h"
#include "tests/emulated_drive/subchannel.h"

namespace emulated_drive {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kNotReady = 0x2, kMediumError = 0x3, kIllegalRequest = 0x5;

std::uint32_t Be16(const std::uint8_t* p) { return p[0] << 8 | p[1]; }
std::uint32_t Be24(const std::uint8_t* p) { return p[0] << 16 | p[1] << 8 | p[2]; }
std::int32_t Be32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v >> 16);
  Put16(b, at + 2, v & 0xffff);
}
// A logical sector as an MMC address: LBA, or 0/M/S/F when msf.
void PutAddress(Bytes& b, std::size_t at, std::int32_t lsn, bool msf) {
  if (!msf) return Put32(b, at, static_cast<std::uint32_t>(lsn));
  const std::int32_t a = lsn + 150;
  b[at] = 0;
  b[at + 1] = static_cast<std::uint8_t>(a / 4500);
  b[at + 2] = static_cast<std::uint8_t>(a / 75 % 60);
  b[at + 3] = static_cast<std::uint8_t>(a % 75);
}

struct Command {
  std::span<const std::uint8_t> cdb;
  std::span<std::uint8_t> data;
  Sense& sense;
  Drive& drive;
  std::size_t sent = 0;  // bytes the drive transferred

  CommandResult Fail(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq,
                     std::optional<std::uint32_t> information = std::nullopt) {
    sense = Sense{key, asc, ascq, information};
    return CommandResult::kCheckCondition;
  }
  CommandResult NotReady() { return Fail(kNotReady, 0x3A, drive.TrayOpen() ? 0x02 : 0x01); }
  CommandResult InvalidField() { return Fail(kIllegalRequest, 0x24, 0x00); }
  // Sends `reply`, cut to `allocation` and to the host's buffer.
  CommandResult Send(const Bytes& reply, std::size_t allocation) {
    sent = std::min({reply.size(), allocation, data.size()});
    std::memcpy(data.data(), reply.data(), sent);
    return CommandResult::kGood;
  }
};

std::uint8_t AdrControl(std::uint8_t control) { return static_cast<std::uint8_t>(0x10 | control); }

CommandResult Inquiry(Command& c) {
  if (c.cdb[1] & 0x01) return c.InvalidField();
  Bytes r(36, 0);
  r[0] = 0x05;  // CD/DVD device
  r[1] = 0x80;  // removable
  r[2] = 0x05;
  r[3] = 0x02;
  r[4] = 31;
  std::memcpy(&r[8], "EMULATEDCD-ROM DRIVE    1.0 ", 28);  // vendor, product, revision
  return c.Send(r, c.cdb[4]);
}

// The capabilities and mechanical status page (2Ah): audio play, CD-DA reads with accurate
// streaming, MCN and ISRC, C2 pointers (unless the c2 knob says none), a tray that ejects and
// locks.
Bytes CapabilitiesPage(const Knobs& knobs) {
  Bytes p(28, 0);
  p[0] = 0x2A;
  p[1] = 26;
  p[2] = 0x03;
  p[4] = 0x71;
  p[5] = knobs.c2 == C2Pointers::kNone ? 0x63 : 0x73;
  p[6] = 0x29;
  p[7] = 0x03;
  Put16(p, 8, 7056);
  Put16(p, 10, 256);
  Put16(p, 12, 2048);
  Put16(p, 14, 7056);
  return p;
}

// The read/write error recovery page (01h): the drive's defaults (read retries, no early
// recovery, errors reported), as a drive gives them to MODE SENSE.
Bytes ErrorRecoveryPage() {
  Bytes p(12, 0);
  p[0] = 0x01;
  p[1] = 10;
  p[3] = 0x10;  // read retry count
  return p;
}

CommandResult ModeSense(Command& c, bool ten) {
  const std::uint8_t page = c.cdb[2] & 0x3F;
  if (page != 0x01 && page != 0x2A && page != 0x3F) return c.InvalidField();
  Bytes body;
  for (const Bytes& p : {ErrorRecoveryPage(), CapabilitiesPage(c.drive.Settings())})
    if (page == 0x3F || page == p[0]) body.insert(body.end(), p.begin(), p.end());
  const std::size_t header = ten ? 8 : 4;
  Bytes r(header, 0);
  r.insert(r.end(), body.begin(), body.end());
  if (ten) Put16(r, 0, static_cast<std::uint32_t>(r.size() - 2));
  else r[0] = static_cast<std::uint8_t>(r.size() - 1);
  return c.Send(r, ten ? Be16(&c.cdb[7]) : c.cdb[4]);
}

CommandResult ReadCapacity(Command& c, CueImage& disc) {
  Bytes r(8, 0);
  Put32(r, 0, static_cast<std::uint32_t>(disc.LeadOut() - 1));
  Put32(r, 4, 2048);
  return c.Send(r, 8);
}

// A full-TOC (format 2) entry: session, ADR/control, POINT, and the MIN/SEC/FRAME/ZERO and
// PMIN/PSEC/PFRAME bytes (binary, as MMC drives give them).
struct TocPoint {
  std::uint8_t session, adrControl, point;
  std::array<std::uint8_t, 4> time;
  std::array<std::uint8_t, 3> pointTime;
};

std::array<std::uint8_t, 3> MsfBytes(std::int32_t lsn) {
  const std::int32_t a = lsn + 150;
  return {static_cast<std::uint8_t>(a / 4500), static_cast<std::uint8_t>(a / 75 % 60), static_cast<std::uint8_t>(a % 75)};
}

// A session's points as its lead-in carries them: A0 (first track), A1 (last), A2 (lead-out),
// the tracks, and B0 (ADR 5) where a later session follows, pointing at its program area.
std::vector<TocPoint> SessionPoints(const CueImage& disc, std::size_t s) {
  const ImageSession& session = disc.Sessions()[s];
  const auto& tracks = disc.Tracks();
  const ImageTrack& first = tracks[session.firstTrack];
  const ImageTrack& last = tracks[session.lastTrack];
  std::vector<TocPoint> points;
  points.push_back({session.number, AdrControl(first.control), 0xA0, {}, {first.number, 0x00, 0}});
  points.push_back({session.number, AdrControl(last.control), 0xA1, {}, {last.number, 0, 0}});
  points.push_back({session.number, AdrControl(last.control), 0xA2, {}, MsfBytes(session.leadOut)});
  for (std::size_t i = session.firstTrack; i <= session.lastTrack; ++i)
    points.push_back({session.number, AdrControl(tracks[i].control), tracks[i].number, {}, MsfBytes(tracks[i].start)});
  if (s + 1 < disc.Sessions().size()) {
    const std::array<std::uint8_t, 3> next = MsfBytes(tracks[disc.Sessions()[s + 1].firstTrack].pregapStart);
    points.push_back({session.number, 0x50, 0xB0, {next[0], next[1], next[2], 1}, {79, 59, 74}});
  }
  return points;
}

CommandResult ReadToc(Command& c, CueImage& disc) {
  const bool msf = c.cdb[1] & 0x02;
  const std::uint8_t format = c.cdb[2] & 0x0F;
  const std::uint8_t from = c.cdb[6];
  const auto& tracks = disc.Tracks();
  const auto& sessions = disc.Sessions();
  Bytes r(4, 0);
  auto entry = [&](std::uint8_t control, std::uint8_t number, std::int32_t lsn) {
    const std::size_t at = r.size();
    r.resize(at + 8, 0);
    r[at + 1] = AdrControl(control);
    r[at + 2] = number;
    PutAddress(r, at + 4, lsn, msf);
  };
  if (format == 0) {
    if (from > tracks.back().number && from != 0xAA) return c.InvalidField();
    r[2] = tracks.front().number;
    r[3] = tracks.back().number;
    for (const ImageTrack& t : tracks)
      if (t.number >= from && from != 0xAA) entry(t.control, t.number, t.start);
    entry(tracks.back().control, 0xAA, disc.LeadOut());
  } else if (format == 1) {  // the sessions, and the first track of the last one
    r[2] = sessions.front().number;
    r[3] = sessions.back().number;
    const ImageTrack& t = tracks[sessions.back().firstTrack];
    entry(t.control, t.number, t.start);
  } else if (format == 2) {
    if (from > sessions.back().number) return c.InvalidField();
    r[2] = sessions.front().number;
    r[3] = sessions.back().number;
    for (std::size_t s = 0; s < sessions.size(); ++s) {
      if (sessions[s].number < from) continue;
      for (const TocPoint& p : SessionPoints(disc, s)) {
        r.insert(r.end(), {p.session, p.adrControl, 0, p.point, p.time[0], p.time[1], p.time[2], p.time[3],
                           p.pointTime[0], p.pointTime[1], p.pointTime[2]});
      }
    }
  } else {
    return c.InvalidField();  // no CD-TEXT, PMA or ATIP on a pressed disc
  }
  Put16(r, 0, static_cast<std::uint32_t>(r.size() - 2));
  return c.Send(r, Be16(&c.cdb[7]));
}

// The current position (format 1): the track and index the Q channel gives there; the time in
// the track counts down in a pregap (negative as an LBA).
void PutCurrentPosition(Bytes& r, CueImage& disc, std::int32_t at, bool msf) {
  const ImageTrack& t = disc.QTrackAt(at);
  r.resize(16, 0);
  r[4] = 1;
  r[5] = AdrControl(t.control);
  r[6] = t.number;
  r[7] = IndexAt(t, at);
  PutAddress(r, 8, at, msf);
  if (msf) PutAddress(r, 12, std::abs(at - t.start) - 150, true);
  else Put32(r, 12, static_cast<std::uint32_t>(at - t.start));
}

CommandResult ReadSubChannel(Command& c, CueImage& disc) {
  const bool msf = c.cdb[1] & 0x02;
  Bytes r(4, 0);
  r[1] = static_cast<std::uint8_t>(c.drive.Audio());
  if (c.cdb[2] & 0x40) {
    const std::uint8_t format = c.cdb[3];
    if (format == 1) {
      PutCurrentPosition(r, disc, c.drive.PlayPosition(), msf);
    } else if (format == 2) {
      r.resize(24, 0);
      r[4] = 2;
      if (!disc.Catalog().empty()) {
        r[8] = 0x80;
        std::memcpy(&r[9], disc.Catalog().data(), 13);
      }
    } else if (format == 3) {
      const auto& tracks = disc.Tracks();
      const auto t = std::find_if(tracks.begin(), tracks.end(), [&](const ImageTrack& x) { return x.number == c.cdb[6]; });
      if (t == tracks.end()) return c.InvalidField();
      r.resize(24, 0);
      r[4] = 3;
      r[5] = AdrControl(t->control);
      r[6] = t->number;
      if (!t->isrc.empty()) {
        r[8] = 0x80;
        std::memcpy(&r[9], t->isrc.data(), 12);
      }
    } else {
      return c.InvalidField();
    }
  }
  Put16(r, 2, static_cast<std::uint32_t>(r.size() - 4));
  return c.Send(r, Be16(&c.cdb[7]));
}

// One feature descriptor: code, version/persistent/current byte, the additional bytes.
void PutFeature(Bytes& r, std::uint16_t code, std::uint8_t flags, const Bytes& extra) {
  const std::size_t at = r.size();
  r.resize(at + 4, 0);
  Put16(r, at, code);
  r[at + 2] = flags;
  r[at + 3] = static_cast<std::uint8_t>(extra.size());
  r.insert(r.end(), extra.begin(), extra.end());
}

CommandResult GetConfiguration(Command& c) {
  const std::uint8_t type = c.cdb[1] & 0x03;
  const std::uint16_t start = static_cast<std::uint16_t>(Be16(&c.cdb[2]));
  const std::uint8_t current = c.drive.Disc() ? 0x01 : 0x00;
  struct Feature {
    std::uint16_t code;
    std::uint8_t flags;
    Bytes extra;
  };
  const Feature features[] = {
      {0x0000, 0x03, {0x00, 0x08, current, 0x00}},                    // profile list: CD-ROM
      {0x0001, 0x0B, {0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}},  // core: ATAPI
      {0x0003, 0x03, {0x29, 0x00, 0x00, 0x00}},                       // removable medium: tray
      {0x001E, static_cast<std::uint8_t>(0x08 | current), {0x00, 0x00, 0x00, 0x00}},  // CD read
  };
  Bytes r(8, 0);
  Put16(r, 6, current ? 0x0008 : 0x0000);
  for (const Feature& f : features) {
    const bool wanted = type == 2 ? f.code == start : f.code >= start && (type == 0 || (f.flags & 1));
    if (wanted) PutFeature(r, f.code, f.flags, f.extra);
  }
  Put32(r, 0, static_cast<std::uint32_t>(r.size() - 4));
  return c.Send(r, Be16(&c.cdb[7]));
}

CommandResult GetEventStatus(Command& c) {
  if (!(c.cdb[1] & 0x01)) return c.InvalidField();  // only polling
  Bytes r(4, 0);
  r[3] = 0x10;
  if (c.cdb[4] & 0x10) {
    r.resize(8, 0);
    r[2] = 0x04;
    const bool present = c.drive.Disc() != nullptr;
    if (c.drive.TakeMediaEvent()) r[4] = present ? 0x02 : 0x03;
    r[5] = static_cast<std::uint8_t>((c.drive.TrayOpen() ? 0x01 : 0x00) | (present ? 0x02 : 0x00));
  } else {
    r[2] = 0x80;
  }
  Put16(r, 0, static_cast<std::uint32_t>(r.size() - 2));
  return c.Send(r, Be16(&c.cdb[7]));
}

CommandResult ReadDiscInformation(Command& c, CueImage& disc) {
  Bytes r(34, 0);
  Put16(r, 0, 32);
  r[2] = 0x0E;  // complete disc, complete last session, not erasable
  r[3] = disc.Tracks().front().number;
  const ImageSession& last = disc.Sessions().back();
  r[4] = static_cast<std::uint8_t>(disc.Sessions().size());  // sessions
  r[5] = disc.Tracks()[last.firstTrack].number;  // first and last track of the last session
  r[6] = disc.Tracks()[last.lastTrack].number;
  return c.Send(r, Be16(&c.cdb[7]));
}

CommandResult PlayAudio(Command& c, CueImage& disc, std::int32_t first, std::int32_t end) {
  if (first < 0 || first > end) return c.InvalidField();
  if (end > disc.LeadOut()) return c.Fail(kIllegalRequest, 0x21, 0x00);
  if (first < end && (disc.TrackAt(first).control & 0x04)) return c.Fail(kIllegalRequest, 0x64, 0x00);
  c.drive.Play(first, end);
  return CommandResult::kGood;
}

std::int32_t MsfSector(const std::uint8_t* p) { return (p[0] * 60 + p[1]) * 75 + p[2] - 150; }

// The bytes of one sector a READ CD asks for: main data (an audio sector is 2352 bytes whatever
// header bits are set), C2 error pointers, sub-channel; nullopt for a selection a drive refuses.
struct ReadCdLayout {
  std::size_t main = 0, c2 = 0, sub = 0;
  std::uint8_t subSelection = 0;
  std::size_t Sector() const { return main + c2 + sub; }
};

std::optional<ReadCdLayout> LayoutOf(std::span<const std::uint8_t> cdb) {
  ReadCdLayout l;
  l.main = (cdb[9] & 0xF8) ? kRawSectorBytes : 0;
  const std::uint8_t c2 = (cdb[9] >> 1) & 0x03;
  if (c2 == 3) return std::nullopt;
  l.c2 = c2 == 1 ? 294 : c2 == 2 ? 296 : 0;
  l.subSelection = cdb[10] & 0x07;
  l.sub = SubChannelBytes(l.subSelection);
  if (l.subSelection != 0 && l.sub == 0) return std::nullopt;
  return l;
}

// The sectors' blocks one after another: the data as the drive's mechanism read it, its C2
// pointers, the sub-channel. The failing sector, where one failed.
std::optional<std::int32_t> FillReadCd(Command& c, CueImage& disc, std::int32_t first, std::uint32_t count,
                                       const ReadCdLayout& l) {
  std::vector<SectorRead> reads;
  ReadDiscSectors(c.drive, disc, first, count, reads);
  if (!reads.empty() && reads.back().failedAt) return reads.back().failedAt;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t* block = c.data.data() + static_cast<std::size_t>(i) * l.Sector();
    std::memcpy(block, reads[i].main.data(), l.main);
    std::memset(block + l.main, 0, l.c2);
    if (l.c2) std::memcpy(block + l.main, reads[i].c2.data(), kC2Bytes);
    // The block error byte: the OR of the sector's pointers.
    if (l.c2 == kC2Bytes + 2)
      for (const std::uint8_t b : reads[i].c2) block[l.main + kC2Bytes] |= b;
    FillSubChannel(disc, first + static_cast<std::int32_t>(i), l.subSelection,
                   std::span(block + l.main + l.c2, l.sub));
  }
  c.sent = static_cast<std::size_t>(count) * l.Sector();
  return std::nullopt;
}

// READ CD: raw sectors with the C2 and sub-channel data asked for.
CommandResult ReadCd(Command& c, CueImage& disc) {
  const std::uint8_t expected = (c.cdb[1] >> 2) & 0x07;
  const std::int32_t first = Be32(&c.cdb[2]);
  const std::uint32_t count = Be24(&c.cdb[6]);
  const std::uint32_t max = c.drive.Settings().maxSectors;
  const std::optional<ReadCdLayout> layout = LayoutOf(c.cdb);
  if (!layout || (layout->c2 && c.drive.Settings().c2 == C2Pointers::kNone)) return c.InvalidField();
  if ((max && count > max) || static_cast<std::uint64_t>(count) * layout->Sector() > c.data.size())
    return CommandResult::kRefused;
  if (c.drive.Settings().delayMs > 0) usleep(static_cast<useconds_t>(c.drive.Settings().delayMs) * 1000);
  if (first < 0 || static_cast<std::int64_t>(first) + count > disc.LeadOut()) return c.Fail(kIllegalRequest, 0x21, 0x00);
  if (count == 0) return CommandResult::kGood;
  // Between two sessions lie a lead-out and a lead-in, which READ CD does not reach.
  const ImageSession* session = disc.SessionAt(first);
  if (!session || session != disc.SessionAt(first + static_cast<std::int32_t>(count) - 1))
    return c.Fail(kIllegalRequest, 0x21, 0x00);
  const bool data = disc.TrackAt(first).control & 0x04;
  if ((expected == 1 && data) || (expected >= 2 && !data)) return c.Fail(kIllegalRequest, 0x64, 0x00);
  if (const std::optional<std::int32_t> failed = FillReadCd(c, disc, first, count, *layout))
    return c.Fail(kMediumError, 0x11, 0x00, static_cast<std::uint32_t>(*failed));
  return CommandResult::kGood;
}

// The commands that need a readable disc.
CommandResult WithDisc(Command& c, CueImage& disc) {
  switch (c.cdb[0]) {
    case 0x00: return CommandResult::kGood;  // TEST UNIT READY
    case 0x25: return ReadCapacity(c, disc);
    case 0x42: return ReadSubChannel(c, disc);
    case 0x43: return ReadToc(c, disc);
    case 0x45: return PlayAudio(c, disc, Be32(&c.cdb[2]), Be32(&c.cdb[2]) + static_cast<std::int32_t>(Be16(&c.cdb[7])));
    case 0x47: return PlayAudio(c, disc, MsfSector(&c.cdb[3]), MsfSector(&c.cdb[6]));
    case 0x4B: c.drive.PausePlay(!(c.cdb[8] & 0x01)); return CommandResult::kGood;
    case 0x4E: c.drive.StopPlay(); return CommandResult::kGood;
    case 0x51: return ReadDiscInformation(c, disc);
    case 0xBE: return ReadCd(c, disc);
    default: return c.Fail(kIllegalRequest, 0x20, 0x00);
  }
}

// The command once no unit attention stands in its way.
CommandResult Dispatch(Command& c) {
  switch (c.cdb[0]) {
    case 0x03: {  // REQUEST SENSE: the kernel fetched the sense with the failed command
      Bytes r(18, 0);
      r[0] = 0x70;
      r[7] = 10;
      return c.Send(r, c.cdb[4]);
    }
    case 0x12: return Inquiry(c);
    case 0x1A: return ModeSense(c, false);
    case 0x5A: return ModeSense(c, true);
    case 0x46: return GetConfiguration(c);
    case 0x4A: return GetEventStatus(c);
    case 0x15: case 0x55: case 0x1B: case 0x1E: case 0xBB:  // mode select, start/stop, lock, speed
      return CommandResult::kGood;
    default: {
      CueImage* disc = c.drive.Disc();
      if (!disc) return c.NotReady();
      return WithDisc(c, *disc);
    }
  }
}

}  // namespace

CommandResult Drive::Execute(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data, Sense& sense,
                             std::size_t& transferred) {
  Command c{cdb, data, sense, *this};
  const CommandResult result = [&] {
    if (cdb[0] == 0xBE && !knobs_.swap.empty() && reads_++ == knobs_.swapAfter) Insert(knobs_.swap);
    // After a media change the next command reports it, except those that never report one.
    if (unitAttention_ && cdb[0] != 0x12 && cdb[0] != 0x03 && cdb[0] != 0x4A) {
      unitAttention_ = false;
      return c.Fail(0x6, 0x28, 0x00);
    }
    return Dispatch(c);
  }();
  transferred = result == CommandResult::kGood ? c.sent : 0;
  return result;
}

}  // namespace emulated_drive
