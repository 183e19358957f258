/*
 * Drives the device driver as a DOS program would: requests are laid out byte by byte in real-mode
 * memory, run against a fake disc, and judged by the status word and the bytes left behind. Ioctl
 * and ReadLong rebuild the request at the same address each time, so Status and Control describe
 * the latest call only. Offsets and codes are written as literals, so a changed protocol constant
 * shows up as a failure. The last tests cover the interrupt interface in front of the driver and
 * the Red Book address conversion.
 */
#include "platform/cdrom/device_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/cdrom/extensions.h"
#include "platform/cdrom/red_book.h"
#include "platform/disc/testing/fake_disc.h"

namespace cdrom {
namespace {

using disc::testing::FakeDisc;

constexpr std::uint32_t kRequestAt = 0x2000;   // linear address of the request header
// A segment counts 16 bytes, so the control block lies at 3000h and the buffer at 10000h, clear of
// the request at 2000h. The longest read that succeeds or reaches the fake, 20 sectors or 47,040
// bytes, would end at 1B7C0h.
constexpr std::uint16_t kControlSegment = 0x0300;
constexpr std::uint16_t kBufferSegment = 0x1000;

class DriverTest : public ::testing::Test {
 protected:
  DriverTest() {
    auto owned = FakeDisc::WithTracks({0, 14142}, 22350);
    owned->mcn = "0761234567890";
    // The driver takes over the fake, but the object stays where it is, so this pointer remains
    // good while the driver lives and lets a test change the disc between requests.
    disc = owned.get();
    driver = std::make_unique<DeviceDriver>(std::move(owned));
  }
  std::uint8_t* At(std::uint32_t linear) { return memory.Range(linear, 1).data(); }
  // 0100h is success; a failure is 8100h plus the error code, such as 8108h for a sector not
  // found.
  std::uint16_t Status() { return static_cast<std::uint16_t>(At(kRequestAt)[3] | At(kRequestAt)[4] << 8); }

  // Builds an IOCTL input request whose control block (code + preset bytes) lies at
  // kControlSegment:0.
  void Ioctl(std::vector<std::uint8_t> control, std::uint16_t transferBytes = 0) {
    std::uint8_t* r = At(kRequestAt);
    std::memset(r, 0, 26);
    r[0] = 26;
    r[2] = 3;
    r[0x0E] = 0;
    r[0x10] = kControlSegment & 0xFF;
    r[0x11] = kControlSegment >> 8;
    // 0 stands for the size of the control bytes; another value overrides the length the request
    // declares.
    const std::uint16_t n = transferBytes ? transferBytes : static_cast<std::uint16_t>(control.size());
    r[0x12] = n & 0xFF;
    r[0x13] = n >> 8;
    // Only these bytes are replaced; anything an earlier call left after them is still there.
    std::memcpy(At(dos::Linear(kControlSegment, 0)), control.data(), control.size());
    driver->Execute(memory, kRequestAt);
  }
  void ReadLong(std::int32_t first, std::uint16_t count, std::uint16_t segment = kBufferSegment,
                std::uint8_t length = 27) {
    // All 27 bytes are laid out whatever `length` says, so a short length tests the driver's check
    // and not missing data.
    std::uint8_t* r = At(kRequestAt);
    std::memset(r, 0, 27);
    r[0] = length;
    r[2] = 128;
    r[0x10] = segment & 0xFF;
    r[0x11] = segment >> 8;
    r[0x12] = count & 0xFF;
    r[0x13] = count >> 8;
    // The cast to unsigned keeps the shifts well defined for a negative sector. The addressing
    // byte stays 0 from the memset, which the driver takes as a plain sector number.
    for (int i = 0; i < 4; ++i) r[0x14 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(first) >> (8 * i));
    r[0x18] = 1;
    driver->Execute(memory, kRequestAt);
  }
  const std::uint8_t* Control() { return At(dos::Linear(kControlSegment, 0)); }

  dos::RealMemory memory;
  FakeDisc* disc;
  std::unique_ptr<DeviceDriver> driver;
};

TEST_F(DriverTest, AudioDiscInformation) {
  Ioctl({10, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Status(), 0x0100);
  EXPECT_EQ(Control()[1], 1);
  EXPECT_EQ(Control()[2], 2);
  // Lead-out 22350 is 05:00.00: frame, second, minute, 0.
  EXPECT_EQ(Control()[3], 0);
  EXPECT_EQ(Control()[4], 0);
  EXPECT_EQ(Control()[5], 5);
  EXPECT_EQ(Control()[6], 0);
}

TEST_F(DriverTest, AudioTrackInformation) {
  Ioctl({11, 2, 0, 0, 0, 0, 0});
  EXPECT_EQ(Status(), 0x0100);
  // 14142 + 150 = 14292 frames, which is 190 whole seconds (14250 frames) and 42 frames.
  EXPECT_EQ(Control()[2], 42);  // 14142 is 03:10.42
  EXPECT_EQ(Control()[3], 10);
  EXPECT_EQ(Control()[4], 3);
  EXPECT_EQ(Control()[6], 0);
  Ioctl({11, 7, 0, 0, 0, 0, 0});
  EXPECT_EQ(Status(), 0x8108);  // no such track
}

TEST_F(DriverTest, UpcCodeAsBcd) {
  Ioctl({14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Status(), 0x0100);
  // The 13 digits fill six and a half bytes; the last digit, 0, and the unused half make the final
  // 00h.
  const std::uint8_t expected[] = {0x07, 0x61, 0x23, 0x45, 0x67, 0x89, 0x00};
  EXPECT_EQ(std::memcmp(Control() + 2, expected, 7), 0);
  disc->mcn.clear();
  // The nines would survive if the driver merely skipped a missing number; zeros show that it
  // clears the block.
  Ioctl({14, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
  EXPECT_EQ(Control()[2], 0);
  EXPECT_EQ(Control()[8], 0);
}

TEST_F(DriverTest, DeviceStatusAndSectorSize) {
  disc->parameters = 0x000001FF;
  Ioctl({6, 0, 0, 0, 0});
  EXPECT_EQ(Control()[1], 0xFF);
  EXPECT_EQ(Control()[2], 0x01);
  Ioctl({7, 1, 0, 0});
  EXPECT_EQ(Control()[2] | Control()[3] << 8, 2352);
}

TEST_F(DriverTest, TheFailedSectorIsThatOfTheLastReadWhereTheDriveNamedIt) {
  // The nines guard against stale bytes passing for an answer: a cleared flag yields -1, an
  // untouched one -10, and a flag of 1 the sector itself.
  auto Failed = [&]() {
    Ioctl({0xE0, 9, 9, 9, 9, 9});
    EXPECT_EQ(Status(), 0x0100);
    const std::uint8_t* cb = Control();
    return cb[1] == 1 ? static_cast<std::int64_t>(static_cast<std::int32_t>(cb[2] | cb[3] << 8 | cb[4] << 16 | cb[5] << 24))
                      : -1 - cb[1];
  };
  EXPECT_EQ(Failed(), -1);  // no read yet
  disc->failRead = [](std::int32_t first, std::uint32_t) {
    // 512 lies inside the run of 20 sectors from 500, so the answer has to come from the drive's
    // report and not from the start of the request.
    if (first == 500) return disc::DriveStatus(disc::DriveError::kReadFault, 512);
    if (first == 600) return disc::DriveStatus(disc::DriveError::kReadFault);
    return disc::DriveStatus();
  };
  ReadLong(500, 20);
  EXPECT_EQ(Status(), 0x810B);
  EXPECT_EQ(Failed(), 512);
  EXPECT_EQ(Failed(), 512);  // asking does not forget it
  ReadLong(600, 1);          // failed without naming a sector
  EXPECT_EQ(Failed(), -1);
  ReadLong(500, 20);
  // The good read replaces the remembered failure, which the IOCTL requests in between did not.
  ReadLong(100, 1);  // a good read since
  EXPECT_EQ(Failed(), -1);
  Ioctl({0xE0, 0, 0, 0, 0}, 5);  // a control block too short
  EXPECT_EQ(Status(), 0x8105);
}

TEST_F(DriverTest, TheSessionLeadOutIsThatOfTheSessionHoldingTheSector) {
  // Code E1h: the sector in at byte 1, the lead-out of its session out at byte 5; the disc's
  // lead-out on a disc of one session.
  auto leadOutFor = [&](std::uint32_t sector) {
    // Two bytes are enough for the sectors used here, up to 30000; the nines show that the
    // lead-out is really written.
    Ioctl({0xE1, static_cast<std::uint8_t>(sector), static_cast<std::uint8_t>(sector >> 8), 0, 0, 9, 9, 9, 9});
    EXPECT_EQ(Status(), 0x0100) << sector;
    return Control()[5] | Control()[6] << 8 | Control()[7] << 16 | Control()[8] << 24;
  };
  EXPECT_EQ(leadOutFor(100), 22350);
  disc->toc.sessionLeadOuts = {12000, 22350};  // track 2 at 14142 in a second session
  struct Case {
    std::uint32_t sector;
    int leadOut;
  };
  // A lead-out is the first sector past its session, so 11999 still belongs to the first session
  // and 12000 to the second. A sector past the end of the disc gets the last lead-out.
  for (const Case& c : {Case{0, 12000}, Case{11999, 12000}, Case{12000, 22350}, Case{14142, 22350}, Case{30000, 22350}})
    EXPECT_EQ(leadOutFor(c.sector), c.leadOut) << c.sector;
  Ioctl({0xE1, 0, 0, 0, 0}, 5);  // a control block too short
  EXPECT_EQ(Status(), 0x8105);
}

TEST_F(DriverTest, FaultyRequestsFailWithTheirCodes) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> control;
    std::uint16_t transfer;
    std::uint16_t status;
  } cases[] = {
      {"unknown control code", {99, 0, 0, 0}, 0, 0x8103},
      {"control block shorter than its code needs", {10, 0, 0}, 3, 0x8105},
      {"no disc", {10, 0, 0, 0, 0, 0, 0}, 0, 0x8102},
  };
  for (const Case& c : cases) {
    // The case's text doubles as its switch, so rewording "no disc" in the table needs the same
    // change here.
    disc->ready = std::string(c.what) != "no disc";
    Ioctl(c.control, c.transfer);
    EXPECT_EQ(Status(), c.status) << c.what;
  }
}

TEST_F(DriverTest, UnknownCommandAndShortRequests) {
  std::uint8_t* r = At(kRequestAt);
  std::memset(r, 0, 27);
  r[0] = 27;
  r[2] = 12;  // output IOCTL: not supported
  driver->Execute(memory, kRequestAt);
  EXPECT_EQ(Status(), 0x8103);
  ReadLong(0, 1, kBufferSegment, 20);
  EXPECT_EQ(Status(), 0x8105);
}

TEST_F(DriverTest, ReadLongWritesRawSectorsAtTheTransferAddress) {
  ReadLong(100, 3);
  EXPECT_EQ(Status(), 0x0100);
  const std::uint8_t* out = At(dos::Linear(kBufferSegment, 0));
  // The first and last bytes of sector 100, the first of 101 and the last of 102 (3 x 2352 - 1 =
  // 7055), so a shifted or short copy shows.
  for (std::uint32_t at : {0u, 2351u, 2352u, 7055u})
    EXPECT_EQ(out[at], disc::testing::FakeSectorByte(100 + static_cast<std::int32_t>(at / 2352), at % 2352));
  // The three sectors must reach the disc as a single read.
  ASSERT_EQ(disc->reads.size(), 1u);
  EXPECT_EQ(disc->reads[0].first, 100);
}

TEST_F(DriverTest, ReadLongNeverWritesOutsideRealMemory) {
  // 0xFFFF:0 plus 30 sectors reaches past 1 MiB: refused before the disc is asked.
  ReadLong(0, 30, 0xFFFF);
  EXPECT_EQ(Status(), 0x810C);
  EXPECT_TRUE(disc->reads.empty());
  // The buffer fits this time, so the refusal comes from the disc: 22349 is the last sector, and
  // the second one asked for is the lead-out.
  ReadLong(22349, 2);  // past the lead-out
  EXPECT_EQ(Status(), 0x8108);
}

TEST_F(DriverTest, AHeaderOutsideRealMemoryIsIgnored) {
  // A read long request whose header starts 5 bytes before the end of real memory: its length
  // byte and command lie inside, the rest would lie past the end.
  const std::uint32_t at = dos::kRealMemorySize - 5;
  std::uint8_t* r = At(at);
  r[0] = 27;
  r[2] = 128;
  // Copied after the request is laid out, so that only the driver's writes can differ. The status
  // bytes, at offsets 3 and 4, would still lie inside memory, so a driver that wrote a status here
  // would be caught.
  const std::vector<std::uint8_t> before(memory.All().begin(), memory.All().end());
  driver->Execute(memory, at);
  EXPECT_TRUE(disc->reads.empty());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), memory.All().begin())) << "real memory was written";
}

TEST(CdromExtensions, InstallationCheckAndRequestsForOtherDrives) {
  dos::RealMemory memory;
  auto owned = FakeDisc::WithTracks({0}, 1000);
  CdromExtensions extensions(memory, 3, std::make_unique<DeviceDriver>(std::move(owned)));
  RCALLSTRUCT regs{};
  regs.dwEAX = 0x1500;
  extensions.HandleInterrupt(regs);
  // One drive, the first being number 3, as passed to the constructor.
  EXPECT_EQ(regs.dwEBX, 1u);
  EXPECT_EQ(regs.dwECX, 3u);

  std::uint8_t* r = memory.Range(0x2000, 26).data();
  r[0] = 26;
  r[2] = 3;
  RCALLSTRUCT send{};
  send.dwEAX = 0x1510;
  send.dwECX = 0xFFFFFFBF;  // drive letter 0 minus 'A'
  // Segment 200h with offset 0 is linear 2000h, where the request lies, so only the drive number
  // can keep it from running.
  send.wES = 0x200;
  extensions.HandleInterrupt(send);
  EXPECT_EQ(r[3] | r[4] << 8, 0);  // not executed
  // Bit 0 of the flags is the carry flag, which reports the refusal; the request's own status
  // stays 0.
  EXPECT_TRUE(send.wFlags & 1);
}

TEST(RedBook, ConversionBothWays) {
  // Red Book time starts 150 frames before sector 0, so sector 0 is second 2. 332850 + 150 =
  // 333000 frames make 74 minutes, 4Ah, and minute 1 is 4500 - 150 = 4350.
  EXPECT_EQ(SectorToRedBook(0), 0x200u);
  EXPECT_EQ(SectorToRedBook(-150), 0u);
  EXPECT_EQ(SectorToRedBook(332850), 0x4A0000u);
  EXPECT_EQ(RedBookToSector(0x10000), 4350);
}

}  // namespace
}  // namespace cdrom
