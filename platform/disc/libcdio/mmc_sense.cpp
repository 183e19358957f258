/*
 * Turns the sense data of a failed command into a device error and, separately, the sector it
 * failed at, from the bytes alone and without any state.
 */
#include "platform/disc/libcdio/mmc_sense.h"

namespace disc {

DriveError DriveErrorOfSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  (void)ascq;
  // The key is the low four bits and flags can sit above it, so 0xE3 counts as 0x3.
  switch (key & 0x0F) {
    case 0x2:  // NOT READY
      return DriveError::kNotReady;
    case 0x3:  // MEDIUM ERROR
    case 0x1:  // RECOVERED ERROR that still failed the command
      if (asc == 0x02 || asc == 0x15) return DriveError::kSeekError;
      if (asc == 0x10) return DriveError::kCrcError;
      if (asc == 0x30) return DriveError::kUnknownMedia;
      return DriveError::kReadFault;
    case 0x5:  // ILLEGAL REQUEST
      if (asc == 0x21) return DriveError::kSectorNotFound;
      if (asc == 0x20) return DriveError::kUnknownCommand;
      if (asc == 0x30 || asc == 0x64) return DriveError::kUnknownMedia;
      return DriveError::kGeneralFailure;
    case 0x6:  // UNIT ATTENTION
      return asc == 0x28 ? DriveError::kInvalidDiskChange : DriveError::kGeneralFailure;
    default:
      return DriveError::kGeneralFailure;
  }
}

std::optional<std::int32_t> FailedSectorOfSense(std::span<const std::uint8_t> sense) {
  if (sense.size() < 7 || !(sense[0] & 0x80)) return std::nullopt;
  const std::uint8_t code = sense[0] & 0x7F;
  if (code != 0x70 && code != 0x71) return std::nullopt;
  // Bytes 3 to 6 hold the sector, highest byte first, hence the minimum of seven: 00 00 23 28
  // gives 9000. The casts keep a first byte of 0x80 or more from being shifted into the sign bit
  // of an int.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(sense[3]) << 24 | static_cast<std::uint32_t>(sense[4]) << 16 |
                                   static_cast<std::uint32_t>(sense[5]) << 8 | sense[6]);
}

}  // namespace disc
