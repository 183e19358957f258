// The disc queries, PLAYCD and ReadRawSectors against the platform's device driver, and the
// address conversions.
#include <gtest/gtest.h>

#include <cstring>

#include "library/device/requests.h"
#include "library/device/transport.h"
#include "library/kelp.h"
#include "platform/disc/testing/fake_disc.h"
#include "platform/machine.h"
#include "platform/win16/kernel.h"

namespace {

using disc::testing::FakeDisc;

// Each test starts with a fresh machine holding a twelve-track FakeDisc, whose recorded reads and
// plays show what reached the drive.
class RequestsTest : public ::testing::Test {
 protected:
  void Boot(std::uint32_t dosMemory = dos::kMaxConventionalBytes) {
    auto owned = FakeDisc::WithTracks({0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000,
                                       10000, 14142},
                                      22350);
    owned->mcn = "0761234567890";
    // The machine takes ownership of the disc below; this plain pointer is kept so that tests can
    // change and inspect it. Another Boot replaces the disc and sets the pointer again.
    disc = owned.get();
    platform::Settings settings;
    settings.dosMemory = dosMemory;
    platform::BootMachine(settings, std::move(owned));
  }
  void SetUp() override { Boot(); }
  // Counts the conventional memory blocks still allocated; 0 after a query means that its request
  // and control blocks were both released.
  std::size_t Blocks() { return platform::TheMachine().conventional.BlockCount(); }

  FakeDisc* disc = nullptr;
};

TEST_F(RequestsTest, DiscAndTrackInformation) {
  std::uint8_t nFirst = 0, nLast = 0, nControl = 9;
  std::uint32_t dwLeadOut = 0, dwStart = 0;
  EXPECT_EQ(GETDISKINFO('D', &nFirst, &nLast, &dwLeadOut), 0x0100);
  EXPECT_EQ(nFirst, 1);
  EXPECT_EQ(nLast, 12);
  // Lead-out sector 22350 plus 150 is 22500 frames, exactly 5 minutes, with the minute in bits 16
  // to 23.
  EXPECT_EQ(dwLeadOut, 0x050000u);
  EXPECT_EQ(GETTRACKINFO('D', 12, &dwStart, &nControl), 0x0100);
  EXPECT_EQ(dwStart, 0x030A2Au);  // 03:10.42
  EXPECT_EQ(nControl, 0);
  EXPECT_EQ(Blocks(), 0u);
}

// The outputs start at 7, so the zeros must come from the control block, which the queries clear
// before sending and copy out even when the driver fails. 8102h is error, done and code 2, not
// ready.
TEST_F(RequestsTest, FailedQueriesLeaveZeros) {
  disc->ready = false;
  std::uint8_t nFirst = 7, nLast = 7, nControl = 7;
  std::uint32_t dwLeadOut = 7, dwStart = 7;
  EXPECT_EQ(static_cast<WORD>(GETDISKINFO('D', &nFirst, &nLast, &dwLeadOut)), 0x8102);
  EXPECT_EQ(disc->reads.size(), 0u);
  EXPECT_EQ(nFirst + nLast + dwLeadOut, 0u);
  EXPECT_EQ(static_cast<WORD>(GETTRACKINFO('D', 1, &dwStart, &nControl)), 0x8102);
  EXPECT_EQ(dwStart + nControl, 0u);
}

// READUPC returns 256 whatever the driver reports, so a failure shows only as thirteen zeros.
// Filling the buffer with 'x' first proves that the terminator is written too.
TEST_F(RequestsTest, UpcDigitsComeHighNibbleFirst) {
  char szUpc[14];
  std::memset(szUpc, 'x', sizeof szUpc);
  EXPECT_EQ(READUPC('D', szUpc), 256);
  EXPECT_STREQ(szUpc, "0761234567890");
  disc->ready = false;
  EXPECT_EQ(READUPC('D', szUpc), 256);
  EXPECT_STREQ(szUpc, "0000000000000");
  EXPECT_EQ(READUPC(0, szUpc), 256);
  EXPECT_STREQ(szUpc, "0000000000000");
}

// The text runs from bit 8 down to bit 0, and higher bits are dropped: 214h has bits 9, 4 and 2
// set, and only the last two appear.
TEST_F(RequestsTest, StatusShowsBitsEightToZero) {
  struct Case {
    std::uint32_t parameters;
    const char* text;
  } cases[] = {{0x00000214, "000010100"}, {0x000001FF, "111111111"}, {0xFFFFFE00, "000000000"}};
  for (const Case& c : cases) {
    disc->parameters = c.parameters;
    char szStatus[10];
    EXPECT_EQ(READSTATUS('D', szStatus), 0x0100);
    EXPECT_STREQ(szStatus, c.text);
  }
}

TEST_F(RequestsTest, SectorSizeIsRaw) {
  std::uint16_t wSize = 0;
  EXPECT_EQ(SECTORSIZE('D', &wSize), 0x0100);
  EXPECT_EQ(wSize, 2352);
}

// Drive 0 matches no drive, so the status stays at the 0 written into the request header. The
// queries pass that 0 on, while ReadRawSectors turns it into 8002h.
TEST_F(RequestsTest, NoDriveAnswersNothing) {
  std::uint8_t nFirst = 5, nLast = 5;
  std::uint32_t dwLeadOut = 5;
  char szStatus[10];
  std::uint16_t wSize = 5;
  EXPECT_EQ(GETDISKINFO(0, &nFirst, &nLast, &dwLeadOut), 0);
  EXPECT_EQ(nFirst + nLast + dwLeadOut, 0u);
  EXPECT_EQ(READSTATUS(0, szStatus), 0);
  EXPECT_STREQ(szStatus, "000000000");
  EXPECT_EQ(SECTORSIZE(0, &wSize), 0);
  EXPECT_EQ(wSize, 0);
  // A raw read nobody carried out is no good read of silence.
  const DWORD dwBuffer = GlobalDosAlloc(2352);
  ASSERT_NE(dwBuffer, 0u);
  EXPECT_EQ(ReadRawSectors(0, 0, 1, MAKELONG(0, HIWORD(dwBuffer))), 0x8002);
  GlobalDosFree(LOWORD(dwBuffer));
}

TEST_F(RequestsTest, RawReadAndPlay) {
  const DWORD dwBuffer = GlobalDosAlloc(4 * 2352);
  ASSERT_NE(dwBuffer, 0u);
  EXPECT_EQ(ReadRawSectors('D', 500, 4, MAKELONG(0, HIWORD(dwBuffer))), 0x0100);
  const BYTE* lpBuffer = static_cast<const BYTE*>(MAKELP(LOWORD(dwBuffer), 0));
  // Sector 503 is the fourth of the read from 500, so its byte 7 lies at 3 * 2352 + 7.
  EXPECT_EQ(lpBuffer[3 * 2352 + 7], disc::testing::FakeSectorByte(503, 7));
  // The lead-out is at 22350, so the last two of these four sectors are past the end: error, done
  // and code 8, sector not found.
  EXPECT_EQ(ReadRawSectors('D', 22348, 4, MAKELONG(0, HIWORD(dwBuffer))), 0x8108);
  EXPECT_EQ(PLAYCD('D', 150, 75), 0x0100);
  ASSERT_EQ(disc->plays.size(), 1u);
  EXPECT_EQ(disc->plays[0].first, 150);
  EXPECT_EQ(disc->plays[0].count, 75u);
  GlobalDosFree(LOWORD(dwBuffer));
  EXPECT_EQ(Blocks(), 0u);
}

// The 7-byte control block fits in 16 bytes, but the request blocks of 22 to 27 bytes do not. The
// status is then 800Ch, except from READUPC, which still returns 256 with the zeros it wrote
// before allocating.
TEST_F(RequestsTest, RequestsWithoutConventionalMemoryFailWithoutSending) {
  Boot(16);  // room for a control block, not for a request
  std::uint8_t nFirst = 3, nLast = 3;
  std::uint32_t dwLeadOut = 3;
  EXPECT_EQ(static_cast<WORD>(GETDISKINFO('D', &nFirst, &nLast, &dwLeadOut)), 0x800C);
  EXPECT_EQ(static_cast<WORD>(ReadRawSectors('D', 0, 1, 0)), 0x800C);
  EXPECT_EQ(static_cast<WORD>(PLAYCD('D', 0, 1)), 0x800C);
  char szUpc[14];
  EXPECT_EQ(READUPC('D', szUpc), 256);
  EXPECT_STREQ(szUpc, "0000000000000");
  EXPECT_TRUE(disc->reads.empty());
  // A control block that was allocated beside a failed request must be released as well.
  EXPECT_EQ(Blocks(), 0u);
}

TEST(Addressing, RedBookToHighSierraAndBack) {
  struct Case {
    std::uint32_t red;
    // 4A0000h is minute 74: 74 * 4500 - 150 = 332850.
    std::int32_t sector;
  } cases[] = {{0x000200, 0}, {0x000000, -150}, {0x010000, 4350}, {0x4A0000, 332850}};
  for (const Case& c : cases) {
    EXPECT_EQ(RED2SIERRA(c.red), c.sector);
    EXPECT_EQ(SIERRA2RED(c.sector), c.red);
  }
  EXPECT_EQ(RED2SIERRA(0xFF000200), 0);  // byte 3 ignored
  // The steps reach minute 255, the largest that fits its byte, and start at 00:00.00, whose
  // sector is negative.
  for (std::uint32_t m = 0; m < 256; m += 17)
    for (std::uint32_t s = 0; s < 60; s += 7)
      for (std::uint32_t f = 0; f < 75; f += 11) {
        const std::uint32_t red = m << 16 | s << 8 | f;
        EXPECT_EQ(SIERRA2RED(RED2SIERRA(red)), red);
      }
  EXPECT_EQ(SIERRA2RED(-1), 0x00014Au);  // 00:01.74
}

}  // namespace
