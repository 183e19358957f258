/*
 * Checks the two sense data functions against tables of hand-written cases. Each test loops over
 * its table and compares with EXPECT_EQ, so a failing row prints its description and the remaining
 * rows still run.
 */
#include "platform/disc/libcdio/mmc_sense.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace disc {
namespace {

TEST(MmcSense, SenseDataMapsToTheDeviceErrorTable) {
  struct Case {
    const char* what;
    std::uint8_t key, asc, ascq;
    DriveError error;
  };
  // The not-ready rows differ in their additional code yet share one error, because that key alone
  // decides; the two 0x11 rows show the same for the qualifier. Keys 0x5 and 0x6 each have a row
  // with a code that has no case of its own, which must fall back to kGeneralFailure.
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

TEST(MmcSense, TheFailingSectorIsTheValidInformationField) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> sense;
    std::optional<std::int32_t> sector;
  };
  // 0x00002328 is 9000 and 0x00010000 is 65536. The third row repeats the bytes of the first with
  // only the top bit of byte 0 cleared, so that bit alone makes the difference. The descriptor row
  // has that bit and enough bytes, so only its response code can reject it; the last row stops one
  // byte before the end of the sector.
  for (const Case& c : {
           Case{"current error, valid", {0xF0, 0, 0x03, 0x00, 0x00, 0x23, 0x28, 10, 0, 0, 0, 0, 0x11, 0}, 9000},
           Case{"deferred error, valid", {0xF1, 0, 0x03, 0x00, 0x01, 0x00, 0x00, 10, 0, 0, 0, 0, 0x11, 0}, 65536},
           Case{"not valid", {0x70, 0, 0x03, 0x00, 0x00, 0x23, 0x28, 10, 0, 0, 0, 0, 0x11, 0}, std::nullopt},
           Case{"descriptor format", {0xF2, 0x03, 0x11, 0x00, 0, 0, 0, 0}, std::nullopt},
           Case{"too short", {0xF0, 0, 0x03, 0x00, 0x00, 0x23}, std::nullopt},
       }) {
    EXPECT_EQ(FailedSectorOfSense(c.sense), c.sector) << c.what;
  }
}

}  // namespace
}  // namespace disc
