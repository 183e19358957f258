/*
 * Runs one DOS driver request at a time: it decodes the fields byte by byte from real-mode memory,
 * has the disc do the work and leaves the outcome as a status word. Execute picks a handler by
 * command, and the handler checks the request's length before it reads the fields. IOCTL input
 * answers inside the caller's control block, whose first byte selects the answer. The outcome of a
 * READ LONG outlives its request, because a later IOCTL input may ask which sector failed.
 */
#include "platform/cdrom/device_driver.h"

#include <cstring>
#include <optional>

#include "platform/cdrom/red_book.h"

namespace cdrom {

using namespace cdrom_protocol;  // NOLINT: the protocol's names are this file's vocabulary

namespace {

// Low byte first, at odd offsets too: 34h 12h gives 1234h. Nothing is checked here, so callers
// must first make sure that at + 1 lies inside the span.
std::uint16_t Get16(std::span<const std::uint8_t> b, std::uint32_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t Get32(std::span<const std::uint8_t> b, std::uint32_t at) {
  return static_cast<std::uint32_t>(Get16(b, at)) | static_cast<std::uint32_t>(Get16(b, at + 2)) << 16;
}
void Put16(std::span<std::uint8_t> b, std::uint32_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::span<std::uint8_t> b, std::uint32_t at, std::uint32_t v) {
  Put16(b, at, static_cast<std::uint16_t>(v));
  Put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// A far pointer stored in a request: offset word, then segment word.
std::uint32_t FarPointerAt(std::span<const std::uint8_t> b, std::uint32_t at) {
  return dos::Linear(Get16(b, at + 2), Get16(b, at));
}

// A sector address of a request, in its addressing mode.
std::optional<std::int32_t> SectorFrom(std::uint8_t mode, std::uint32_t value) {
  // The unsigned field is reinterpreted as signed, so FFFFFFFFh means sector -1.
  if (mode == kHighSierra) return static_cast<std::int32_t>(value);
  if (mode == kRedBook) return RedBookToSector(value);
  return std::nullopt;
}

// The length of the control block each IOCTL input code needs; 0 for a code this driver does
// not know.
std::uint32_t ControlBlockBytes(std::uint8_t code) {
  switch (code) {
    case device_status::kCode: return device_status::kBytes;
    case sector_size::kCode: return sector_size::kBytes;
    case audio_disc_info::kCode: return audio_disc_info::kBytes;
    case audio_track_info::kCode: return audio_track_info::kBytes;
    case upc_code::kCode: return upc_code::kBytes;
    case failed_sector::kCode: return failed_sector::kBytes;
    case session_lead_out::kCode: return session_lead_out::kBytes;
    default: return 0;
  }
}

}  // namespace

// Takes ownership of the disc, which must not be null: the handlers use it without a check.
DeviceDriver::DeviceDriver(std::unique_ptr<Disc> disc) : disc_(std::move(disc)) {}

void DeviceDriver::Execute(dos::RealMemory& memory, std::uint32_t linear) {
  std::span<std::uint8_t> header = memory.Range(linear, request_header::kBytes);
  if (header.empty()) return;
  // The request's own fields follow the header; the length byte says how far they reach.
  std::span<std::uint8_t> req = memory.Range(linear, header[request_header::kLength]);

  // The command is judged before the length, so an unknown command is reported as such even when
  // its length is wrong too. The status goes through the fixed-size header view, which is valid
  // even when the longer range named by the length byte is not.
  DriveStatus result;
  const std::uint8_t command = header[request_header::kCommand];
  if (command != ioctl_input::kCommand && command != read_long::kCommand &&
      command != play_audio::kCommand) {
    result = DriveError::kUnknownCommand;
  } else if (req.empty()) {
    result = DriveError::kBadRequestLength;
  } else if (command == ioctl_input::kCommand) {
    result = ExecuteIoctlInput(memory, req);
  } else if (command == read_long::kCommand) {
    // A READ LONG that its handler refuses also replaces the remembered outcome, so an earlier
    // failed sector is then forgotten. One whose request range is empty never gets here and leaves
    // it alone.
    result = lastRead_ = ExecuteReadLong(memory, req);
  } else {
    result = ExecutePlayAudio(req);
  }

  Put16(header, request_header::kStatus, StatusWord(result));
}

DriveStatus DeviceDriver::ExecuteIoctlInput(dos::RealMemory& memory, std::span<std::uint8_t> req) {
  if (req.size() < ioctl_input::kRequestBytes) return DriveError::kBadRequestLength;
  const std::uint16_t transferBytes = Get16(req, ioctl_input::kTransferBytes);
  std::span<std::uint8_t> cb = memory.Range(FarPointerAt(req, ioctl_input::kTransfer), transferBytes);
  // Must come before the code byte is read: an empty range has no cb[0].
  if (cb.empty()) return DriveError::kGeneralFailure;
  const std::uint32_t needed = ControlBlockBytes(cb[0]);
  if (needed == 0) return DriveError::kUnknownCommand;
  if (cb.size() < needed) return DriveError::kBadRequestLength;

  switch (cb[0]) {
    case device_status::kCode:
      Put32(cb, device_status::kParameters, disc_->DeviceParameters());
      return DriveStatus::Ok();
    case sector_size::kCode:
      // Only the cooked mode gives 2048; other mode values are not refused but get the raw size,
      // 2352.
      Put16(cb, sector_size::kSize, cb[sector_size::kReadMode] == read_long::kCooked ? 2048 : disc::kRawSectorBytes);
      return DriveStatus::Ok();
    case audio_disc_info::kCode: {
      disc::TableOfContents toc;
      // The table of contents is read before the block is written, so on failure the caller's
      // bytes stay as they were.
      if (DriveStatus status = disc_->ReadToc(toc); !status.ok()) return status;
      cb[audio_disc_info::kFirstTrack] = toc.firstTrack;
      cb[audio_disc_info::kLastTrack] = toc.lastTrack;
      // A lead-out at 22350 is 22500 frames with the 150-frame offset, or 300 seconds, so minute 5
      // is stored as 00050000h.
      Put32(cb, audio_disc_info::kLeadOut, SectorToRedBook(toc.leadOut));
      return DriveStatus::Ok();
    }
    case audio_track_info::kCode: {
      disc::TableOfContents toc;
      if (DriveStatus status = disc_->ReadToc(toc); !status.ok()) return status;
      for (const disc::TrackInfo& track : toc.tracks) {
        // Looked up by track number, not by index, so a disc whose first track is not 1 works as
        // well.
        if (track.number != cb[audio_track_info::kTrack]) continue;
        Put32(cb, audio_track_info::kStart, SectorToRedBook(track.start));
        // The control bits belong in the high half of the byte: 4 is stored as 40h.
        cb[audio_track_info::kControl] = static_cast<std::uint8_t>(track.control << 4);
        return DriveStatus::Ok();
      }
      return DriveError::kSectorNotFound;
    }
    case upc_code::kCode: {
      disc::TableOfContents toc;
      // The table itself is not used; reading it makes an unreadable disc fail instead of passing
      // for one without a catalog number.
      if (DriveStatus status = disc_->ReadToc(toc); !status.ok()) return status;
      const std::string mcn = disc_->MediaCatalogNumber();
      // The digits are ORed in below, so what the caller left in the block has to be cleared
      // first; the code in byte 0 is kept.
      std::memset(cb.data() + 1, 0, upc_code::kBytes - 1);
      if (mcn.size() != 13) return DriveStatus::Ok();  // no catalog number: all digits zero
      cb[upc_code::kAdr] = upc_code::kCatalogAdr;
      for (std::size_t k = 0; k < 13; ++k) {
        const std::uint8_t digit = static_cast<std::uint8_t>(mcn[k] - '0') & 0x0F;
        // Two digits share a byte, the even k in the high half: 0, 7, 6, 1 become 07h 61h. The
        // 13th digit takes a high half alone, and the low half stays 0.
        cb[upc_code::kDigits + k / 2] |= static_cast<std::uint8_t>(k % 2 == 0 ? digit << 4 : digit);
      }
      return DriveStatus::Ok();
    }
    case session_lead_out::kCode: {
      disc::TableOfContents toc;
      if (DriveStatus status = disc_->ReadToc(toc); !status.ok()) return status;
      const auto sector = static_cast<std::int32_t>(Get32(cb, session_lead_out::kSector));
      Put32(cb, session_lead_out::kLeadOut, static_cast<std::uint32_t>(disc::SessionLeadOut(toc, sector)));
      return DriveStatus::Ok();
    }
    case failed_sector::kCode: {
      // Needs both a failure and a sector named by the drive. The flag is what tells an unknown
      // sector from sector 0, since both store 0. Asking changes nothing, so the answer can be
      // fetched again.
      const bool known = !lastRead_.ok() && lastRead_.sectorKnown();
      cb[failed_sector::kKnown] = known ? 1 : 0;
      Put32(cb, failed_sector::kSector, known ? static_cast<std::uint32_t>(lastRead_.failedSector()) : 0);
      return DriveStatus::Ok();
    }
  }
  // Reached only by a code that ControlBlockBytes lists but the switch lacks; a new code must be
  // added to both.
  return DriveError::kUnknownCommand;
}

DriveStatus DeviceDriver::ExecuteReadLong(dos::RealMemory& memory, std::span<std::uint8_t> req) {
  if (req.size() < read_long::kRequestBytes) return DriveError::kBadRequestLength;
  const std::optional<std::int32_t> first = SectorFrom(req[read_long::kAddressing], Get32(req, read_long::kStart));
  if (!first) return DriveError::kGeneralFailure;
  if (req[read_long::kReadMode] != read_long::kRaw) return DriveError::kGeneralFailure;  // only raw reads of audio sectors
  const std::uint16_t count = Get16(req, read_long::kCount);
  // Has to precede the buffer check, where an empty range counts as a failure. The addressing and
  // read mode have been checked by now, so a bad mode fails even with a count of 0.
  if (count == 0) return DriveStatus::Ok();
  // The largest count, 65535, makes 154,138,320 bytes, which still fits in 32 bits. The whole
  // buffer must fit before the disc is asked, so there is no partial transfer.
  std::span<std::uint8_t> out = memory.Range(FarPointerAt(req, read_long::kTransfer), count * disc::kRawSectorBytes);
  if (out.empty()) return DriveError::kGeneralFailure;
  return disc_->ReadSectors(*first, count, out);
}

// Leaves lastRead_ alone, so the failed sector of an earlier read can still be asked for after a
// play request.
DriveStatus DeviceDriver::ExecutePlayAudio(std::span<std::uint8_t> req) {
  if (req.size() < play_audio::kRequestBytes) return DriveError::kBadRequestLength;
  const std::optional<std::int32_t> first = SectorFrom(req[play_audio::kAddressing], Get32(req, play_audio::kStart));
  if (!first) return DriveError::kGeneralFailure;
  return disc_->PlayAudio(*first, Get32(req, play_audio::kCount));
}

}  // namespace cdrom
