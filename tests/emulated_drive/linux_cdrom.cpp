/*
 * Answers CD-ROM ioctl requests for an emulated drive. CdromIoctl hands a request to Answer, which
 * runs a raw packet command at once and otherwise offers the request to four groups of handlers
 * until one returns a value. Disc layout and drive state are read directly from the Drive and its
 * CueImage, while play, pause, resume and stop are built as command bytes and go through
 * RunCommand, the path that executes and logs. Failures travel back as -1 with errno set, so errno
 * must survive until CdromIoctl returns.
 */
#include "tests/emulated_drive/linux_cdrom.h"

#include <linux/cdrom.h>
#include <scsi/sg.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "tests/emulated_drive/drive.h"
#include "tests/emulated_drive/scsi_generic.h"

namespace emulated_drive {
namespace {

constexpr unsigned long kScsiGetIdLun = 0x5382;
constexpr unsigned long kScsiGetBusNumber = 0x5386;

// Key, ASC and ASCQ in hex: an unrecovered read with key 3, ASC 0x11 and ASCQ 0 gives "3/11/00".
std::string SenseText(const Sense& s) {
  char text[16];
  std::snprintf(text, sizeof text, "%X/%02X/%02X", s.key, s.asc, s.ascq);
  return text;
}

}  // namespace

void FixedSense(const Sense& s, std::uint8_t (&out)[18]) {
  std::memset(out, 0, sizeof out);
  // Bit 7 marks the information bytes 3 to 6 as valid. Without a value they stay zero and the bit
  // stays clear, so a reader can tell "no address" from address 0.
  out[0] = s.information ? 0xF0 : 0x70;
  out[2] = s.key;
  if (s.information) {
    // Most significant byte first: sector 150 (0x96) is stored as 00 00 00 96.
    out[3] = static_cast<std::uint8_t>(*s.information >> 24);
    out[4] = static_cast<std::uint8_t>(*s.information >> 16);
    out[5] = static_cast<std::uint8_t>(*s.information >> 8);
    out[6] = static_cast<std::uint8_t>(*s.information);
  }
  // The additional length counts what follows byte 7: 8 + 10 makes the full 18 bytes.
  out[7] = 10;
  out[12] = s.asc;
  out[13] = s.ascq;
}

namespace {

// A short description of a command for the log: its name and the fields tests look at.
std::string Describe(const std::uint8_t* cdb) {
  char text[64];
  switch (cdb[0]) {
    // The address is four big-endian bytes printed as signed, so FF FF FF FF reads as -1. The
    // sector count is the three bytes after it.
    case 0xBE:
      // With the sub-channel selection, when one is asked for: "READ CD 150 5 sub 2".
      std::snprintf(text, sizeof text, "READ CD %d %u",
                    static_cast<int>(static_cast<std::uint32_t>(cdb[2]) << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5]),
                    static_cast<unsigned>(cdb[6] << 16 | cdb[7] << 8 | cdb[8]));
      if ((cdb[10] & 0x07) == 0) return text;
      return std::string(text) + " sub " + std::to_string(cdb[10] & 0x07);
    case 0x47:
      std::snprintf(text, sizeof text, "PLAY AUDIO MSF %02u:%02u:%02u %02u:%02u:%02u", cdb[3], cdb[4], cdb[5],
                    cdb[6], cdb[7], cdb[8]);
      return text;
    default:
      std::snprintf(text, sizeof text, "COMMAND %02X", cdb[0]);
      return text;
  }
}

}  // namespace

CommandResult RunCommand(Drive& drive, const std::uint8_t* cdb, void* buffer, unsigned length, Sense& sense,
                         std::size_t& transferred) {
  // The span covers 12 bytes whatever the command's own length, so cdb must point at that many
  // readable bytes.
  const std::span<const std::uint8_t> command(cdb, 12);
  // A null buffer becomes an empty span even when length is not zero. A READ CD that would
  // transfer bytes is then refused rather than written through null.
  const std::span<std::uint8_t> data(static_cast<std::uint8_t*>(buffer), buffer ? length : 0);
  const CommandResult result = drive.Execute(command, data, sense, transferred);
  // Logged after execution because the line needs the outcome. The sense is printed only for a
  // check condition, the one result that reports through it.
  drive.Log(Describe(cdb) + (result == CommandResult::kGood      ? ": good"
                             : result == CommandResult::kRefused ? ": refused"
                                                                 : ": sense " + SenseText(sense)));
  return result;
}

namespace {

CommandResult Run(Drive& drive, const std::uint8_t* cdb, void* buffer, unsigned length, Sense& sense) {
  std::size_t transferred = 0;
  return RunCommand(drive, cdb, buffer, length, sense, transferred);
}

// A refusal sets only errno and leaves cgc.stat and the sense buffer untouched; a check condition
// fills in both, the latter when the caller gave one.
int SendPacket(Drive& drive, cdrom_generic_command& cgc) {
  Sense sense;
  switch (Run(drive, cgc.cmd, cgc.buffer, cgc.buflen, sense)) {
    case CommandResult::kGood:
      cgc.stat = 0;
      return 0;
    case CommandResult::kRefused:
      errno = EINVAL;
      return -1;
    case CommandResult::kCheckCondition:
      break;
  }
  // 0x02 is the SCSI status CHECK CONDITION.
  cgc.stat = 0x02;
  if (cgc.sense) {
    std::uint8_t bytes[18];
    FixedSense(sense, bytes);
    // Copies exactly 18 bytes, so the caller's sense buffer must hold at least that many; anything
    // beyond them keeps its old content.
    std::memcpy(cgc.sense, bytes, sizeof bytes);
  }
  errno = EIO;
  return -1;
}

// A packet command the kernel builds for an ioctl, with the errno it would give.
int Packet(Drive& drive, std::initializer_list<std::uint8_t> bytes, void* buffer = nullptr, unsigned length = 0) {
  // Bytes not given stay zero, so {0x4E} alone is a complete command. The list may hold at most 12
  // bytes, as the copy does not check its length.
  std::uint8_t cdb[12] = {};
  std::copy(bytes.begin(), bytes.end(), cdb);
  Sense sense;
  switch (Run(drive, cdb, buffer, length, sense)) {
    case CommandResult::kGood: return 0;
    case CommandResult::kRefused: errno = EINVAL; return -1;
    // Sense 2/3A is "medium not present". Other conditions, such as the 6/28/00 reported after a
    // disc change, become EIO.
    case CommandResult::kCheckCondition: errno = sense.key == 0x2 && sense.asc == 0x3A ? ENOMEDIUM : EIO; return -1;
  }
  return -1;
}

void SetAddress(cdrom_addr& addr, std::uint8_t format, std::int32_t lsn) {
  if (format == CDROM_LBA) {
    addr.lba = lsn;
    return;
  }
  // Disc time starts 150 frames before sector 0, with 75 frames to a second and 4500 to a minute.
  // Sector 16 becomes 166, which is 00:02:16.
  const std::int32_t a = lsn + 150;
  addr.msf.minute = static_cast<std::uint8_t>(a / 4500);
  addr.msf.second = static_cast<std::uint8_t>(a / 75 % 60);
  addr.msf.frame = static_cast<std::uint8_t>(a % 75);
}

int TocEntry(CueImage* disc, cdrom_tocentry& e) {
  if (!disc) return errno = ENOMEDIUM, -1;
  if (e.cdte_format != CDROM_LBA && e.cdte_format != CDROM_MSF) return errno = EINVAL, -1;
  const auto& tracks = disc->Tracks();
  e.cdte_adr = 1;
  e.cdte_datamode = 0;
  if (e.cdte_track == CDROM_LEADOUT) {
    // The lead-out has no track of its own, so it takes the control bits of the last track.
    e.cdte_ctrl = tracks.back().control;
    SetAddress(e.cdte_addr, e.cdte_format, disc->LeadOut());
    return 0;
  }
  for (const ImageTrack& t : tracks) {
    // Matched by track number, not list position, so a disc need not start at track 1. A number
    // not on the disc ends in EINVAL.
    if (t.number != e.cdte_track) continue;
    e.cdte_ctrl = t.control;
    SetAddress(e.cdte_addr, e.cdte_format, t.start);
    return 0;
  }
  return errno = EINVAL, -1;
}

// Reads the play state directly instead of sending a command, so a poll adds no packet command to
// the log and does not use up a pending media-change condition.
int SubChannel(Drive& drive, cdrom_subchnl& s) {
  CueImage* disc = drive.Disc();
  if (!disc) return errno = ENOMEDIUM, -1;
  const std::int32_t at = drive.PlayPosition();
  const ImageTrack& t = disc->TrackAt(at);
  s.cdsc_audiostatus = static_cast<std::uint8_t>(drive.Audio());
  s.cdsc_adr = 1;
  s.cdsc_ctrl = t.control;
  s.cdsc_trk = t.number;
  s.cdsc_ind = 1;
  SetAddress(s.cdsc_absaddr, s.cdsc_format, at);
  // SetAddress adds 150 for MSF, which is right for a disc address but not for time within a
  // track, so it is taken off first. Ten seconds in, 750 - 150 + 150 gives 00:10:00.
  SetAddress(s.cdsc_reladdr, s.cdsc_format, at - t.start - (s.cdsc_format == CDROM_MSF ? 150 : 0));
  return 0;
}

int PlayTrackIndex(Drive& drive, const cdrom_ti& ti) {
  CueImage* disc = drive.Disc();
  if (!disc) return errno = ENOMEDIUM, -1;
  // A first of -1 means the start track was not found. The end stays at the lead-out when the
  // closing track is the last one or is not on the disc.
  std::int32_t first = -1, end = disc->LeadOut();
  const auto& tracks = disc->Tracks();
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    if (tracks[i].number == ti.cdti_trk0) first = tracks[i].start;
    // The end is exclusive: playing through a track stops where the next one starts.
    if (tracks[i].number == ti.cdti_trk1 && i + 1 < tracks.size()) end = tracks[i + 1].start;
  }
  if (first < 0) return errno = EINVAL, -1;
  // For sectors 0 to 18000, a is 150 and b is 18150, sent as 00:02:00 and 04:02:00; the drive
  // subtracts 150 again. An end before the start is not caught here: the drive rejects it and the
  // caller gets EIO.
  const std::int32_t a = first + 150, b = end + 150;
  return Packet(drive, {0x47, 0, 0, static_cast<std::uint8_t>(a / 4500), static_cast<std::uint8_t>(a / 75 % 60),
                        static_cast<std::uint8_t>(a % 75), static_cast<std::uint8_t>(b / 4500),
                        static_cast<std::uint8_t>(b / 75 % 60), static_cast<std::uint8_t>(b % 75)});
}

int DiscStatus(Drive& drive) {
  CueImage* disc = drive.Disc();
  if (!disc) return drive.TrayOpen() ? CDS_TRAY_OPEN : CDS_NO_DISC;
  bool audio = false, data = false;
  // Control bit 0x04 marks a data track. The conditional picks which of the two flags to set, so a
  // disc with both kinds sets both.
  for (const ImageTrack& t : disc->Tracks()) (t.control & 0x04 ? data : audio) = true;
  return audio && data ? CDS_MIXED : data ? CDS_DATA_1 : CDS_AUDIO;
}

// The drive's and the disc's state; nullopt for another request.
std::optional<int> AnswerStatus(Drive& drive, unsigned long request, void* arg) {
  CueImage* disc = drive.Disc();
  switch (request) {
    // The media-changed bit is left out under noChangeCheck, in step with the ENOSYS the change
    // requests give then.
    case CDROM_GET_CAPABILITY:
      return CDC_CLOSE_TRAY | CDC_OPEN_TRAY | CDC_LOCK | CDC_SELECT_SPEED | CDC_PLAY_AUDIO | CDC_RESET |
             CDC_DRIVE_STATUS | CDC_GENERIC_PACKET | CDC_MCN | CDC_MULTI_SESSION |
             (drive.Settings().noChangeCheck ? 0 : CDC_MEDIA_CHANGED);
    case CDROM_DRIVE_STATUS:
      // An open tray takes precedence over the disc.
      return drive.TrayOpen() ? CDS_TRAY_OPEN : disc ? CDS_DISC_OK : CDS_NO_DISC;
    case CDROM_DISC_STATUS:
      return DiscStatus(drive);
    case CDROM_MEDIA_CHANGED:
      // This is an optional holding -1, not an empty one, so Answer stops here with the failure
      // instead of trying the next group.
      if (drive.Settings().noChangeCheck) return errno = ENOSYS, -1;
      return drive.TakeMediaChangedForIoctl() ? 1 : 0;
#ifdef CDROM_TIMED_MEDIA_CHANGE
    case CDROM_TIMED_MEDIA_CHANGE: {
      if (drive.Settings().noChangeCheck) return errno = ENOSYS, -1;
      auto& info = *static_cast<cdrom_timed_media_change_info*>(arg);
      info.media_flags = 0;
      if (drive.TakeMediaChangedForIoctl()) {
        info.media_flags = MEDIA_CHANGED_FLAG;
        // Counts up from the value the caller passed in, so the result differs from what the
        // caller last saw.
        ++info.last_media_change;
      }
      return 0;
    }
#endif
    // Accepted without effect: neither the tray nor the speed changes.
    case CDROM_SELECT_SPEED: case CDROM_LOCKDOOR: case CDROMEJECT: case CDROMCLOSETRAY:
      return 0;
    case kScsiGetIdLun:
      // The answer is two ints, so arg must have room for both.
      std::memset(arg, 0, 2 * sizeof(int));
      return 0;
    case kScsiGetBusNumber:
      *static_cast<int*>(arg) = 0;
      return 0;
    default:
      return std::nullopt;
  }
}

// The table of contents, catalog number and sessions; nullopt for another request.
std::optional<int> AnswerContents(Drive& drive, unsigned long request, void* arg) {
  CueImage* disc = drive.Disc();
  switch (request) {
    case CDROMREADTOCHDR: {
      if (!disc) return errno = ENOMEDIUM, -1;
      auto& header = *static_cast<cdrom_tochdr*>(arg);
      header.cdth_trk0 = disc->Tracks().front().number;
      header.cdth_trk1 = disc->Tracks().back().number;
      return 0;
    }
    case CDROMREADTOCENTRY:
      return TocEntry(disc, *static_cast<cdrom_tocentry*>(arg));
    case CDROM_GET_MCN: {
      if (!disc) return errno = ENOMEDIUM, -1;
      auto& mcn = *static_cast<cdrom_mcn*>(arg);
      // Zeroed first so that a 13-digit number ends in a zero byte. A disc without a catalog
      // number succeeds with an all-zero field.
      std::memset(mcn.medium_catalog_number, 0, sizeof mcn.medium_catalog_number);
      std::memcpy(mcn.medium_catalog_number, disc->Catalog().data(), disc->Catalog().size());
      return 0;
    }
    case CDROMMULTISESSION: {
      if (!disc) return errno = ENOMEDIUM, -1;
      // The first track of the last session, as the kernel finds it with READ TOC format 1; 0 on
      // a disc of one session.
      auto& ms = *static_cast<cdrom_multisession*>(arg);
      if (ms.addr_format != CDROM_LBA && ms.addr_format != CDROM_MSF) return errno = EINVAL, -1;
      const bool several = disc->Sessions().size() > 1;
      // firstTrack is an index into Tracks(), not a track number.
      const ImageTrack& first = disc->Tracks()[disc->Sessions().back().firstTrack];
      ms.xa_flag = several && (first.control & 0x04) ? 1 : 0;
      // In MSF form the 0 of a single-session disc comes out as 00:02:00.
      SetAddress(ms.addr, ms.addr_format, several ? first.start : 0);
      return 0;
    }
    case DVD_READ_STRUCT:
      return errno = disc ? EIO : ENOMEDIUM, -1;  // a CD holds no DVD structures
    default:
      return std::nullopt;
  }
}

// Audio play, as the kernel turns these requests into packet commands; nullopt for another.
std::optional<int> AnswerAudio(Drive& drive, unsigned long request, void* arg) {
  switch (request) {
    case CDROMSUBCHNL:
      return SubChannel(drive, *static_cast<cdrom_subchnl*>(arg));
    case CDROMPLAYMSF: {
      const auto& m = *static_cast<cdrom_msf*>(arg);
      return Packet(drive, {0x47, 0, 0, m.cdmsf_min0, m.cdmsf_sec0, m.cdmsf_frame0, m.cdmsf_min1, m.cdmsf_sec1,
                            m.cdmsf_frame1});
    }
    case CDROMPLAYTRKIND:
      return PlayTrackIndex(drive, *static_cast<cdrom_ti*>(arg));
    case CDROMPAUSE:
      // Bit 0 of byte 8 tells the two apart: 0 pauses, 1 resumes.
      return Packet(drive, {0x4B, 0, 0, 0, 0, 0, 0, 0, 0});
    case CDROMRESUME:
      return Packet(drive, {0x4B, 0, 0, 0, 0, 0, 0, 0, 1});
    case CDROMSTOP:
      return Packet(drive, {0x4E});
    case CDROMVOLREAD: {
      auto& v = *static_cast<cdrom_volctrl*>(arg);
      v.channel0 = v.channel1 = v.channel2 = v.channel3 = 255;
      return 0;
    }
    case CDROMVOLCTRL:
      return 0;
    default:
      return std::nullopt;
  }
}

int Answer(Drive& drive, unsigned long request, void* arg) {
  if (request == CDROM_SEND_PACKET) return SendPacket(drive, *static_cast<cdrom_generic_command*>(arg));
  // The groups share one signature, and an empty optional means "not mine". A request that no
  // group takes ends in ENOTTY, the usual errno for an unknown ioctl.
  for (auto answer : {AnswerScsiGeneric, AnswerStatus, AnswerContents, AnswerAudio})
    if (const std::optional<int> result = answer(drive, request, arg)) return *result;
  return errno = ENOTTY, -1;
}

// Null keeps a request out of the ioctl log. CDROM_SEND_PACKET has no name here, but RunCommand
// already logs its command; CDROMPLAYMSF leaves both a command line and an ioctl line.
const char* IoctlName(unsigned long request) {
  switch (request) {
    case CDROM_GET_CAPABILITY: return "CDROM_GET_CAPABILITY";
    case CDROM_DRIVE_STATUS: return "CDROM_DRIVE_STATUS";
    case CDROM_DISC_STATUS: return "CDROM_DISC_STATUS";
    case CDROM_MEDIA_CHANGED: return "CDROM_MEDIA_CHANGED";
    case CDROMREADTOCHDR: return "CDROMREADTOCHDR";
    case CDROMREADTOCENTRY: return "CDROMREADTOCENTRY";
    case CDROM_GET_MCN: return "CDROM_GET_MCN";
    case CDROMSUBCHNL: return "CDROMSUBCHNL";
    case CDROMPLAYMSF: return "CDROMPLAYMSF";
    case CDROMPLAYTRKIND: return "CDROMPLAYTRKIND";
    case CDROMSTOP: return "CDROMSTOP";
    case SG_GET_VERSION_NUM: return "SG_GET_VERSION_NUM";
    case SG_SET_TIMEOUT: return "SG_SET_TIMEOUT";
    case SG_GET_TIMEOUT: return "SG_GET_TIMEOUT";
    case SG_SET_RESERVED_SIZE: return "SG_SET_RESERVED_SIZE";
    case SG_GET_RESERVED_SIZE: return "SG_GET_RESERVED_SIZE";
    case SG_EMULATED_HOST: return "SG_EMULATED_HOST";
    default: return nullptr;
  }
}

}  // namespace

int CdromIoctl(Drive& drive, unsigned long request, void* arg) {
  const int result = Answer(drive, request, arg);
  // Saved before logging, since building and writing the line may change errno, and restored
  // afterwards for the caller.
  const int error = errno;
  if (const char* name = IoctlName(request))
    drive.Log(std::string("ioctl ") + name + (result < 0 ? std::string(": ") + std::strerror(error) : ""));
  errno = error;
  return result;
}

}  // namespace emulated_drive
