// The DOS CD-ROM device driver interface, as both of its sides speak it: KELP builds requests by
// these names (library/device/) and this platform's device driver and CD-ROM extensions read
// them by the same (platform/cdrom/), so each code, offset and bit is written down once here and
// a mismatch between the sides cannot arise. Constants only: this header includes nothing of the
// project and may be included from every floor.
//
// A request is a block in conventional memory that starts with the request header; the fields
// of each command follow it, and an IOCTL input request points at a control block whose first
// byte is its control code. Offsets count bytes from the start of the block; words and double
// words are little-endian; a far pointer is an offset word followed by a segment word. The
// driver leaves the status word in the header: the done bit, and on failure the error bit with
// a DriveError code in the low byte.
#pragma once

#include <cstdint>

namespace cdrom_protocol {

// INT 2Fh, the multiplex interrupt, carries the CD-ROM extensions' services: AX=1500h asks for
// the CD-ROM drives (BX = their number, CX = the first one's, 0 = A); AX=1510h hands the request
// at ES:BX to the driver of drive CX, and a drive not served gives carry and AX=000Fh.
inline constexpr std::uint8_t kMultiplexInterrupt = 0x2F;
inline constexpr std::uint16_t kInstallationCheck = 0x1500;
inline constexpr std::uint16_t kSendDeviceRequest = 0x1510;
inline constexpr std::uint16_t kInvalidDrive = 0x000F;

// The request header every request begins with.
namespace request_header {
inline constexpr std::uint8_t kLength = 0x00;    // byte: the length of the whole request
inline constexpr std::uint8_t kSubunit = 0x01;   // byte
inline constexpr std::uint8_t kCommand = 0x02;   // byte: a command code, below
inline constexpr std::uint8_t kStatus = 0x03;    // word: the status word
inline constexpr std::uint8_t kReserved = 0x05;  // 8 bytes
inline constexpr std::uint8_t kBytes = 0x0D;
}  // namespace request_header

// The status word's bits.
inline constexpr std::uint16_t kStatusError = 0x8000;
inline constexpr std::uint16_t kStatusDone = 0x0100;

// The device error codes of a failed status word's low byte.
enum class DriveError : std::uint8_t {
  kWriteProtect = 0,
  kUnknownUnit = 1,
  kNotReady = 2,
  kUnknownCommand = 3,
  kCrcError = 4,
  kBadRequestLength = 5,
  kSeekError = 6,
  kUnknownMedia = 7,
  kSectorNotFound = 8,
  kReadFault = 11,
  kGeneralFailure = 12,
  kInvalidDiskChange = 15,
};

// How READ LONG and PLAY AUDIO name a sector.
inline constexpr std::uint8_t kHighSierra = 0;  // a logical sector
inline constexpr std::uint8_t kRedBook = 1;     // frame, second, minute from the lowest byte up

// Command 3, IOCTL input: the control block at kTransfer, kTransferBytes long, is filled in.
namespace ioctl_input {
inline constexpr std::uint8_t kCommand = 3;
inline constexpr std::uint8_t kRequestBytes = 26;
inline constexpr std::uint8_t kMediaDescriptor = 0x0D;  // byte
inline constexpr std::uint8_t kTransfer = 0x0E;         // far pointer to the control block
inline constexpr std::uint8_t kTransferBytes = 0x12;    // word
inline constexpr std::uint8_t kStartSector = 0x14;      // word
inline constexpr std::uint8_t kVolumeId = 0x16;         // far pointer
}  // namespace ioctl_input

// Command 128, READ LONG: kCount sectors from kStart into the buffer at kTransfer.
namespace read_long {
inline constexpr std::uint8_t kCommand = 128;
inline constexpr std::uint8_t kRequestBytes = 27;
inline constexpr std::uint8_t kAddressing = 0x0D;  // byte: kHighSierra or kRedBook
inline constexpr std::uint8_t kTransfer = 0x0E;    // far pointer
inline constexpr std::uint8_t kCount = 0x12;       // word: sectors
inline constexpr std::uint8_t kStart = 0x14;       // double word: the first sector
inline constexpr std::uint8_t kReadMode = 0x18;    // byte: kCooked or kRaw
inline constexpr std::uint8_t kInterleaveSize = 0x19;
inline constexpr std::uint8_t kInterleaveSkip = 0x1A;
inline constexpr std::uint8_t kCooked = 0;  // 2048-byte data sectors
inline constexpr std::uint8_t kRaw = 1;     // whole 2352-byte sectors
}  // namespace read_long

// Command 132, PLAY AUDIO: kCount sectors from kStart.
namespace play_audio {
inline constexpr std::uint8_t kCommand = 132;
inline constexpr std::uint8_t kRequestBytes = 22;
inline constexpr std::uint8_t kAddressing = 0x0D;  // byte: kHighSierra or kRedBook
inline constexpr std::uint8_t kStart = 0x0E;       // double word
inline constexpr std::uint8_t kCount = 0x12;       // double word: sectors
}  // namespace play_audio

// The IOCTL input control blocks: each one's code (its byte 0), its length and its fields.

// Device status: the drive's device parameters (door, raw reading, audio play, ...).
namespace device_status {
inline constexpr std::uint8_t kCode = 6;
inline constexpr std::uint8_t kBytes = 5;
inline constexpr std::uint8_t kParameters = 1;  // double word
}  // namespace device_status

// Sector size in the read mode asked for.
namespace sector_size {
inline constexpr std::uint8_t kCode = 7;
inline constexpr std::uint8_t kBytes = 4;
inline constexpr std::uint8_t kReadMode = 1;  // byte, in: read_long::kCooked or kRaw
inline constexpr std::uint8_t kSize = 2;      // word, out
}  // namespace sector_size

// Audio disc info: the first and last track and the lead-out.
namespace audio_disc_info {
inline constexpr std::uint8_t kCode = 10;
inline constexpr std::uint8_t kBytes = 7;
inline constexpr std::uint8_t kFirstTrack = 1;  // byte
inline constexpr std::uint8_t kLastTrack = 2;   // byte
inline constexpr std::uint8_t kLeadOut = 3;     // double word, Red Book
}  // namespace audio_disc_info

// Audio track info: where a track starts, and its Q-channel CONTROL nibble in the high half of
// kControl (40h: a data track).
namespace audio_track_info {
inline constexpr std::uint8_t kCode = 11;
inline constexpr std::uint8_t kBytes = 7;
inline constexpr std::uint8_t kTrack = 1;    // byte, in
inline constexpr std::uint8_t kStart = 2;    // double word, Red Book
inline constexpr std::uint8_t kControl = 6;  // byte
}  // namespace audio_track_info

// UPC code: ADR 2 when the disc has a media catalog number, then its thirteen BCD digits high
// nibble first (a fourteenth nibble of zero closes the seventh byte); all zero when it has none.
namespace upc_code {
inline constexpr std::uint8_t kCode = 14;
inline constexpr std::uint8_t kBytes = 11;
inline constexpr std::uint8_t kAdr = 1;         // byte
inline constexpr std::uint8_t kDigits = 2;      // 7 bytes
inline constexpr std::uint8_t kDigitBytes = 7;
inline constexpr std::uint8_t kCatalogAdr = 0x02;
}  // namespace upc_code

// This platform's own, E0h, failed sector: kKnown is 1 when the last READ LONG failed and the
// drive named the sector that failed (as its sense data do), else 0; kSector holds that sector,
// High Sierra, signed (0 when kKnown is 0).
namespace failed_sector {
inline constexpr std::uint8_t kCode = 0xE0;
inline constexpr std::uint8_t kBytes = 6;
inline constexpr std::uint8_t kKnown = 1;   // byte
inline constexpr std::uint8_t kSector = 2;  // double word
}  // namespace failed_sector

// This platform's own, E1h, session lead-out: the lead-out of the session that holds kSector
// (High Sierra; on a disc of one session the disc's lead-out).
namespace session_lead_out {
inline constexpr std::uint8_t kCode = 0xE1;
inline constexpr std::uint8_t kBytes = 9;
inline constexpr std::uint8_t kSector = 1;   // double word, in
inline constexpr std::uint8_t kLeadOut = 5;  // double word, out
}  // namespace session_lead_out

}  // namespace cdrom_protocol
