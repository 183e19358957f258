#include "platform/disc/libcdio/mmc_sense.h"

#include <gtest/gtest.h>

namespace disc {
namespace {

TEST(MmcSense, SenseDataMapsToTheDeviceErrorTable) {
  struct Case {
    const char* what;
    std::uint8_t key, asc, ascq;
    DriveError error;
  };
  for (const Case& c : {
           Case{"medium not present, tray closed", 0x2, 0x3A, 0x01, DriveError::kNotReady},
           Case{"becoming ready", 0x2, 0x04, 0x01, DriveError::kNotReady},
           Case{"unrecovered read error", 0x3, 0x11, 0x00, DriveError::kReadFault},
           Case{"L-EC uncorrectable", 0x3, 0x11, 0x05, DriveError::kReadFault},
           Case{"positioning error", 0x3, 0x15, 0x00, DriveError::kSeekError},
           Case{"no seek complete", 0x3, 0x02, 0x00, DriveError::kSeekError},
           Case{"ID CRC error", 0x3, 0x10, 0x00, DriveError::kCrcError},
           Case{"incompatible medium", 0x3, 0x30, 0x00, DriveError::kUnknownMedia},
           Case{"LBA out of range", 0x5, 0x21, 0x00, DriveError::kSectorNotFound},
           Case{"invalid operation code", 0x5, 0x20, 0x00, DriveError::kUnknownCommand},
           Case{"illegal mode for this track", 0x5, 0x64, 0x00, DriveError::kUnknownMedia},
           Case{"invalid field in CDB", 0x5, 0x24, 0x00, DriveError::kGeneralFailure},
           Case{"medium may have changed", 0x6, 0x28, 0x00, DriveError::kInvalidDiskChange},
           Case{"power on or reset", 0x6, 0x29, 0x00, DriveError::kGeneralFailure},
           Case{"hardware error", 0x4, 0x44, 0x00, DriveError::kGeneralFailure},
           Case{"flag bits above the key are ignored", 0xE3, 0x11, 0x00, DriveError::kReadFault},
       }) {
    EXPECT_EQ(DriveErrorOfSense(c.key, c.asc, c.ascq), c.error) << c.what;
  }
}

}  // namespace
}  // namespace disc
