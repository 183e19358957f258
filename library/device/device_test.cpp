// The bridge, the transport's retries and the device error texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cdrom_protocol.h"
#include "library/device/bridge.h"
#include "library/device/transport.h"
#include "library/kelp.h"
#include "platform/disc/testing/fake_disc.h"
#include "platform/dos/dpmi.h"
#include "platform/machine.h"
#include "platform/win16/kernel.h"
#include "platform/win16/user.h"

namespace {

// A null disc gives a machine without a CD-ROM drive, on which CHECKMSCDEX returns 0. The tests
// that install their own interrupt handlers boot that way.
platform::Machine& BootWith(std::unique_ptr<disc::Disc> disc, char letter = 'D') {
  platform::Settings settings;
  settings.driveLetter = letter;
  platform::BootMachine(settings, std::move(disc));
  return platform::TheMachine();
}

TEST(Bridge, CheckMscdexReportsTheFirstDriveLetterOrZero) {
  BootWith(disc::testing::FakeDisc::WithTracks({0}, 100), 'D');
  EXPECT_EQ(CHECKMSCDEX(), 'D');
  BootWith(disc::testing::FakeDisc::WithTracks({0}, 100), 'F');
  EXPECT_EQ(CHECKMSCDEX(), 'F');
  BootWith(nullptr);
  EXPECT_EQ(CHECKMSCDEX(), 0);
}

TEST(Bridge, SimRealIntCopiesDxBxIntoCsIpAndReportsRefusal) {
  platform::Machine& machine = BootWith(nullptr);
  // The values fill more than 16 bits on purpose: only the low words may arrive, so 0x00011234 in
  // EBX gives wIP 0x1234 and 0x0002ABCD in EDX gives wCS 0xABCD.
  machine.interrupts.Install(0x60, [](RCALLSTRUCT& r) {
    r.dwEBX = 0x00011234;
    r.dwEDX = 0x0002ABCD;
  });
  RCALLSTRUCT regs{};
  EXPECT_EQ(SIMREALINT(0x60, &regs), 1);
  EXPECT_EQ(regs.wIP, 0x1234);
  EXPECT_EQ(regs.wCS, 0xABCD);
  EXPECT_EQ(SIMREALINT(0x60, nullptr), 0);
}

TEST(Bridge, LibMainKeepsTheInstanceAndUnlocksOnlyWithAHeap) {
  const HINSTANCE hSaved = hKelpInstance;
  // The count may already be above zero because the start-up code ran LIBMAIN, so the checks
  // compare with this starting value.
  const int nUnlocks = UnlockSegmentCount();
  EXPECT_NE(hSaved, 0) << "the start-up code ran LIBMAIN";
  EXPECT_EQ(LIBMAIN(0x2222, 0, 0, nullptr), 1);
  EXPECT_EQ(hKelpInstance, 0x2222);
  EXPECT_EQ(UnlockSegmentCount(), nUnlocks);
  EXPECT_EQ(LIBMAIN(0x3333, 0, 1024, nullptr), 1);
  EXPECT_EQ(UnlockSegmentCount(), nUnlocks + 1);
  // Puts the saved instance back, since hKelpInstance outlives this test; the zero heap size keeps
  // the call from adding an unlock.
  LIBMAIN(hSaved, 0, 0, nullptr);
}

// A driver stand-in on INT 2Fh that answers each send with the next status of a script.
struct ScriptedDriver {
  // The handler captures this, so the object must stay in place for as long as requests are sent.
  // The script needs at least one status.
  explicit ScriptedDriver(std::vector<WORD> script) : statuses(std::move(script)) {
    platform::Machine& machine = BootWith(nullptr);
    machine.interrupts.Install(0x2F, [this, &machine](RCALLSTRUCT& r) {
      if (LOWORD(r.dwEAX) != 0x1510) return;
      drives.push_back(r.dwECX);
      BYTE* req = machine.memory.Range(dos::Linear(r.wES, LOWORD(r.dwEBX)), 13).data();
      // Once the script runs out its last entry repeats. With {0x8002, 0xFFFF} the first send
      // writes 0x8002 and the next three write nothing, so the transport reads the old 0x8002 each
      // time and stops after four sends.
      const WORD w = statuses[std::min(sends, statuses.size() - 1)];
      ++sends;
      if (w != 0xFFFF) PutWord(req + cdrom_protocol::request_header::kStatus, w);  // 0xFFFF: leave the status as it was
    });
  }
  std::vector<WORD> statuses;
  std::size_t sends = 0;
  // ECX of each answered send, which holds the drive number counted from A = 0, so 'D' is recorded
  // as 3.
  std::vector<DWORD> drives;
};

TEST(Transport, RetriesWhileTheErrorBitIsSetUpToFourSends) {
  struct Case {
    std::vector<WORD> script;
    std::size_t sends;
    WORD result;
  } cases[] = {
      {{0x8002, 0x8002, 0x8002, 0x8004}, 4, 0x8004},  // four failures: the fourth status
      {{0x800B, 0x0100}, 2, 0x0100},                  // fails once, then succeeds
      {{0x0200}, 1, 0x0200},                          // busy without error ends the sending
      {{0x0000}, 1, 0x0000},
      {{0x8002, 0xFFFF}, 4, 0x8002},                  // a driver that stops answering
  };
  for (const Case& c : cases) {
    ScriptedDriver driver(c.script);
    // The block is left unfilled: each script's first entry writes a status before the transport
    // reads one.
    const DWORD dwBlock = GlobalDosAlloc(26);
    ASSERT_NE(dwBlock, 0u);
    EXPECT_EQ(SendDeviceRequest('D', dwBlock), c.result);
    EXPECT_EQ(driver.sends, c.sends);
    EXPECT_EQ(driver.drives.front(), 3u);
    GlobalDosFree(LOWORD(dwBlock));
  }
}

TEST(Transport, DriveLetterZeroIsSentAsMinus65) {
  ScriptedDriver driver({0x0100});
  const DWORD dwBlock = GlobalDosAlloc(26);
  SendDeviceRequest(0, dwBlock);
  // 0 - 'A' is -65, which reads as 0xFFFFFFBF in the unsigned register; the transport does no
  // range check on the letter.
  EXPECT_EQ(driver.drives.front(), 0xFFFFFFBFu);
  GlobalDosFree(LOWORD(dwBlock));
}

TEST(CdError, ShowsTheTableTextForFailedStatusesOnly) {
  std::vector<std::string> shown;
  win16::SetMessageBoxHook([&](HWND, std::string_view text, std::string_view caption, UINT style) {
    EXPECT_EQ(caption, "Device error");
    EXPECT_EQ(style, MB_ICONHAND);
    shown.emplace_back(text);
    return IDOK;
  });
  struct Case {
    WORD status;
    std::int16_t result;
    const char* text;
  } cases[] = {
      {0x0100, 0, nullptr},
      {0x0000, 0, nullptr},
      {0x0200, 0, nullptr},
      {0x8002, 1, "Drive not ready."},
      {0x8003, 1, "Unknowm command."},
      {0x8004, 1, "CRC erroe."},
      {0x800C, 1, "General faliure."},
      {0x800D, 1, "Unknown error."},
      {0x800E, 1, "Unknown error."},
      {0x800F, 1, "Invalid disk change"},
      {0x8000, 1, "Write-protect violation."},
      {0x8063, 1, "Unknown error."},  // beyond the table
  };
  for (const Case& c : cases) {
    shown.clear();
    // A failed status such as 0x8002 turns negative as a 16-bit signed value, so this also checks
    // that CDERROR goes by the bits and not by the sign.
    EXPECT_EQ(CDERROR(static_cast<std::int16_t>(c.status)), c.result) << std::hex << c.status;
    if (c.text) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0], c.text);
    } else {
      EXPECT_TRUE(shown.empty());
    }
  }
  // The hook holds a reference to the local vector, so it must be removed before the test returns.
  win16::SetMessageBoxHook(nullptr);
}

}  // namespace
