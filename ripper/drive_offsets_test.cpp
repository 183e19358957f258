// AccurateRip's drive offset list: its records read with bounds checked, a drive found by its
// INQUIRY names.
#include "ripper/drive_offsets.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One 69-byte record: the correction, then the name and NUL padding.
void AddRecord(std::vector<std::uint8_t>& bytes, std::int16_t correction, const std::string& name) {
  std::uint8_t record[kDriveOffsetRecordBytes] = {};
  record[0] = static_cast<std::uint8_t>(correction & 0xff);
  record[1] = static_cast<std::uint8_t>((correction >> 8) & 0xff);
  std::memcpy(record + 2, name.data(), std::min(name.size(), kDriveOffsetRecordBytes - 2));
  bytes.insert(bytes.end(), record, record + kDriveOffsetRecordBytes);
}

TEST(DriveOffsets, RecordsGiveTheirSignedCorrectionAndTheNameSplitAtItsDash) {
  std::vector<std::uint8_t> bytes;
  AddRecord(bytes, 6, "PLEXTOR - DVDR   PX-716A");
  AddRecord(bytes, -1164, "HL-DT-ST - DVDRAM GH22NS50");
  AddRecord(bytes, 667, std::string("NO DASH\0 - hidden", 17));
  AddRecord(bytes, 1, std::string(67, 'X'));  // a name filling the record, no NUL at its end
  const platform::Result<std::vector<DriveOffsetEntry>> table = ParseDriveOffsets(bytes);
  ASSERT_TRUE(table.ok()) << table.error();
  ASSERT_EQ(table->size(), 4u);
  EXPECT_EQ((*table)[0].correction, 6);
  EXPECT_EQ((*table)[0].vendor, "PLEXTOR");
  EXPECT_EQ((*table)[0].model, "DVDR PX-716A");
  EXPECT_EQ((*table)[1].correction, -1164);
  EXPECT_EQ((*table)[1].vendor, "HL-DT-ST");
  EXPECT_EQ((*table)[2].vendor, "");  // the name ends at its first NUL
  EXPECT_EQ((*table)[2].model, "NO DASH");
  EXPECT_EQ((*table)[3].model, std::string(67, 'X'));
}

TEST(DriveOffsets, OnlyWholeRecordsAreAList) {
  for (const std::size_t size : {std::size_t{1}, std::size_t{68}, std::size_t{70}, std::size_t{138 + 5}}) {
    const std::vector<std::uint8_t> bytes(size, 0x41);
    const platform::Result<std::vector<DriveOffsetEntry>> table = ParseDriveOffsets(bytes);
    ASSERT_FALSE(table.ok()) << size;
    EXPECT_EQ(table.error(), std::to_string(size) + " bytes are no whole number of 69-byte records");
  }
  EXPECT_TRUE(ParseDriveOffsets({}).ok());
  EXPECT_FALSE(ReadDriveOffsets("/nonexistent/DriveOffsets.bin").ok());
}

TEST(DriveOffsets, TheDriveIsFoundByItsInquiryVendorAndModelAlone) {
  std::vector<std::uint8_t> bytes;
  AddRecord(bytes, 6, "PLEXTOR - DVDR   PX-716A");
  AddRecord(bytes, 48, "emulated - cd-rom drive");
  AddRecord(bytes, 30, "EMULATED - CD-ROM DRIVE 2");
  const std::vector<DriveOffsetEntry> table = ParseDriveOffsets(bytes).value();
  struct Case {
    disc::DriveIdentity drive;
    std::optional<std::int32_t> correction;
  } cases[] = {
      {{"PLEXTOR ", "DVDR PX-716A    ", "1.10"}, 6},  // INQUIRY's padding and the list's spaces aside
      {{"EMULATED", "CD-ROM DRIVE", "1.0"}, 48},      // case aside
      {{"EMULATED", "CD-ROM DRIVE 2", ""}, 30},
      {{"EMULATED", "CD-ROM", ""}, std::nullopt},  // a model's start is not the model
      {{"PLEXTOR", "", ""}, std::nullopt},
      {{"", "", ""}, std::nullopt},               // an image names no drive
  };
  for (const Case& c : cases) EXPECT_EQ(DriveCorrection(table, c.drive), c.correction) << c.drive.vendor << "/" << c.drive.model;
}

}  // namespace
