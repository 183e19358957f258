/*
 * Takes a request block in real-mode memory, checks its command and lengths, and has one of three
 * handlers carry it out against the disc. A handler finds its fields at fixed offsets, follows the
 * far pointer to a control block or transfer buffer where the command has one, and returns a
 * DriveStatus. Execute turns that into the status word in the request header. The one thing
 * remembered between requests is how the last executed READ LONG ended, which a later IOCTL can
 * ask for.
 */
#include "platform/cdrom/device_driver.h"

#include <cstring>
#include <optional>

#include "platform/cdrom/red_book.h"

namespace cdrom {
namespace {

// Multi-byte fields are little-endian and put together byte by byte, so they need no alignment:
// 34h 12h gives 1234h. The caller must have checked that the span reaches past the field.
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

// Sector addresses in requests: mode 0 is High Sierra (a logical sector), mode 1 Red Book.
std::optional<std::int32_t> SectorFrom(std::uint8_t mode, std::uint32_t value) {
  // The cast keeps negative sectors, those before 00:02.00: FFFFFFFFh becomes -1.
  if (mode == 0) return static_cast<std::int32_t>(value);
  if (mode == 1) return RedBookToSector(value);
  return std::nullopt;
}

// Sizes of the requests and control blocks this driver reads.
constexpr std::uint32_t kIoctlRequestBytes = 26;
// READ LONG reads furthest at 18h, its read mode byte, which these 27 bytes cover.
constexpr std::uint32_t kReadLongRequestBytes = 27;
constexpr std::uint32_t kPlayRequestBytes = 22;

constexpr std::uint8_t kDeviceStatus = 6;
constexpr std::uint8_t kSectorSize = 7;
constexpr std::uint8_t kAudioDiscInfo = 10;
constexpr std::uint8_t kAudioTrackInfo = 11;
constexpr std::uint8_t kUpcCode = 14;
constexpr std::uint8_t kFailedSector = 0xE0;
// This driver's own: the lead-out of the session that holds a sector (High Sierra, in at byte 1,
// out at byte 5).
constexpr std::uint8_t kSessionLeadOut = 0xE1;

// The least size of a control block, its code byte included, or 0 for a code the driver does not
// support. ExecuteIoctlInput relies on that 0 to refuse the code before it touches further bytes.
std::uint32_t ControlBlockBytes(std::uint8_t code) {
  switch (code) {
    case kDeviceStatus: return 5;
    case kSectorSize: return 4;
    case kAudioDiscInfo: return 7;
    case kAudioTrackInfo: return 7;
    case kUpcCode: return 11;
    case kFailedSector: return 6;
    case kSessionLeadOut: return 9;
    default: return 0;
  }
}

}  // namespace

DeviceDriver::DeviceDriver(std::unique_ptr<Disc> disc) : disc_(std::move(disc)) {}

void DeviceDriver::Execute(dos::RealMemory& memory, std::uint32_t linear) {
  std::span<std::uint8_t> header = memory.Range(linear, request::kHeaderBytes);
  // Without a whole header there is no place for a status word, so nothing can be reported.
  if (header.empty()) return;
  // The request's own fields follow the header; the length byte says how far they reach.
  std::span<std::uint8_t> req = memory.Range(linear, header[request::kLength]);

  DriveStatus result;
  const std::uint8_t command = header[request::kCommand];
  // The command is judged before the length, so an unsupported command is reported as such even
  // when its length byte is useless.
  if (command != request::kIoctlInput && command != request::kReadLong &&
      command != request::kPlayAudio) {
    result = DriveError::kUnknownCommand;
  } else if (req.empty()) {
    result = DriveError::kBadRequestLength;
  } else if (command == request::kIoctlInput) {
    result = ExecuteIoctlInput(memory, req);
  } else if (command == request::kReadLong) {
    // Kept for the failed-sector IOCTL. IOCTL and PLAY AUDIO requests leave it alone, so the
    // caller can still ask after other requests have run.
    result = lastRead_ = ExecuteReadLong(memory, req);
  } else {
    result = ExecutePlayAudio(req);
  }

  Put16(header, request::kStatus, StatusWord(result));
}

DriveStatus DeviceDriver::ExecuteIoctlInput(dos::RealMemory& memory, std::span<std::uint8_t> req) {
  if (req.size() < kIoctlRequestBytes) return DriveError::kBadRequestLength;
  const std::uint16_t transferBytes = Get16(req, 0x12);
  std::span<std::uint8_t> cb = memory.Range(FarPointerAt(req, 0x0E), transferBytes);
  // This also stops a transfer count of 0, so that cb[0] exists when it is read below.
  if (cb.empty()) return DriveError::kGeneralFailure;
  const std::uint32_t needed = ControlBlockBytes(cb[0]);
  if (needed == 0) return DriveError::kUnknownCommand;
  // A block longer than needed is accepted; the bytes past the needed ones stay as they were.
  if (cb.size() < needed) return DriveError::kBadRequestLength;

  switch (cb[0]) {
    case kDeviceStatus:
      Put32(cb, 1, disc_->DeviceParameters());
      return DriveStatus::Ok();
    case kSectorSize:
      // Read mode 0 is cooked (2048-byte data sectors), 1 raw.
      Put16(cb, 2, cb[1] == 0 ? 2048 : disc::kRawSectorBytes);
      return DriveStatus::Ok();
    case kAudioDiscInfo: {
      disc::TableOfContents toc;
      if (DriveStatus status = disc_->ReadToc(toc); !status.ok()) return status;
      cb[1] = toc.firstTrack;
      cb[2] = toc.lastTrack;
      Put32(cb, 3, SectorToRedBook(toc.leadOut));
      return DriveStatus::Ok();
    }
    case kAudioTrackInfo: {
      disc::TableOfContents toc;
      if (DriveStatus status = disc_->ReadToc(toc); !status.ok()) return status;
      for (const disc::TrackInfo& track : toc.tracks) {
        // Byte 1 is input here: the track number the caller asks about. A number that is not in
        // the table of contents ends in kSectorNotFound.
        if (track.number != cb[1]) continue;
        Put32(cb, 2, SectorToRedBook(track.start));
        // The Q channel's CONTROL nibble stands in the byte's high half (40h: a data track).
        cb[6] = static_cast<std::uint8_t>(track.control << 4);
        return DriveStatus::Ok();
      }
      return DriveError::kSectorNotFound;
    }
    case kUpcCode: {
      disc::TableOfContents toc;
      // The table itself is not used. Reading it makes a disc that cannot be read return its error
      // rather than a code of all zeros.
      if (DriveStatus status = disc_->ReadToc(toc); !status.ok()) return status;
      const std::string mcn = disc_->MediaCatalogNumber();
      std::memset(cb.data() + 1, 0, 10);
      if (mcn.size() != 13) return DriveStatus::Ok();  // no catalog number: all digits zero
      cb[1] = 0x02;  // ADR 2: media catalog number
      for (std::size_t k = 0; k < 13; ++k) {
        // The mask keeps each digit within its own half of the byte. Two digits share a byte, the
        // earlier in the high half: 1234567890123 is stored from byte 2 as 12 34 56 78 90 12 30,
        // the last low half staying 0.
        const std::uint8_t digit = static_cast<std::uint8_t>(mcn[k] - '0') & 0x0F;
        cb[2 + k / 2] |= static_cast<std::uint8_t>(k % 2 == 0 ? digit << 4 : digit);
      }
      return DriveStatus::Ok();
    }
    case kSessionLeadOut: {
      disc::TableOfContents toc;
      if (DriveStatus status = disc_->ReadToc(toc); !status.ok()) return status;
      Put32(cb, 5, static_cast<std::uint32_t>(disc::SessionLeadOut(toc, static_cast<std::int32_t>(Get32(cb, 1)))));
      return DriveStatus::Ok();
    }
    case kFailedSector: {
      // Both conditions are needed: a read can fail without the drive naming a sector, and then
      // the caller gets 0 in byte 1 and in the sector field.
      const bool known = !lastRead_.ok() && lastRead_.sectorKnown();
      cb[1] = known ? 1 : 0;
      Put32(cb, 2, known ? static_cast<std::uint32_t>(lastRead_.failedSector()) : 0);
      return DriveStatus::Ok();
    }
  }
  return DriveError::kUnknownCommand;
}

DriveStatus DeviceDriver::ExecuteReadLong(dos::RealMemory& memory, std::span<std::uint8_t> req) {
  if (req.size() < kReadLongRequestBytes) return DriveError::kBadRequestLength;
  const std::optional<std::int32_t> first = SectorFrom(req[0x0D], Get32(req, 0x14));
  if (!first) return DriveError::kGeneralFailure;
  if (req[0x18] != 1) return DriveError::kGeneralFailure;  // only raw reads of audio sectors
  const std::uint16_t count = Get16(req, 0x12);
  // Must come before the buffer is looked up, since an empty range counts as a failure below,
  // while reading no sectors succeeds.
  if (count == 0) return DriveStatus::Ok();
  std::span<std::uint8_t> out = memory.Range(FarPointerAt(req, 0x0E), count * disc::kRawSectorBytes);
  if (out.empty()) return DriveError::kGeneralFailure;
  return disc_->ReadSectors(*first, count, out);
}

DriveStatus DeviceDriver::ExecutePlayAudio(std::span<std::uint8_t> req) {
  if (req.size() < kPlayRequestBytes) return DriveError::kBadRequestLength;
  const std::optional<std::int32_t> first = SectorFrom(req[0x0D], Get32(req, 0x0E));
  if (!first) return DriveError::kGeneralFailure;
  // The count is a full 32-bit field here, unlike READ LONG's 16 bits, and no buffer is involved.
  // The range is passed on unchecked, so the disc's own answer becomes the status.
  return disc_->PlayAudio(*first, Get32(req, 0x12));
}

}  // namespace cdrom
