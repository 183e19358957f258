#include "platform/disc/libcdio/mmc_sense.h"

namespace disc {

DriveError DriveErrorOfSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  (void)ascq;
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

}  // namespace disc
