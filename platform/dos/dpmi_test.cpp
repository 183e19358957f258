/*
 * Checks the simulated real mode interrupt call on a local InterruptTable: an installed handler
 * works on the caller's own register block, an empty vector succeeds without touching it, and a
 * refused call returns true with no handler run. The last test pins the byte layout of that block.
 */
#include "platform/dos/dpmi.h"

#include <gtest/gtest.h>

namespace dos {
namespace {

TEST(Dpmi, RunsTheInstalledHandlerOnTheRegisterBlock) {
  InterruptTable table;
  table.Install(0x2F, [](RCALLSTRUCT& r) { r.dwEBX = r.dwEAX + 1; });
  RCALLSTRUCT regs{};
  regs.dwEAX = 0x1500;
  EXPECT_FALSE(SimulateRealModeInterrupt(table, 0x2F, 0, 0, &regs));
  EXPECT_EQ(regs.dwEBX, 0x1501u);
}

TEST(Dpmi, AnEmptyVectorLeavesTheRegistersUnchanged) {
  InterruptTable table;
  RCALLSTRUCT regs{};
  regs.dwEAX = 0x1500;
  EXPECT_FALSE(SimulateRealModeInterrupt(table, 0x2F, 0, 0, &regs));
  EXPECT_EQ(regs.dwEAX, 0x1500u);
  EXPECT_EQ(regs.dwEBX, 0u);
}

TEST(Dpmi, RefusalsSetCarryAndRunNothing) {
  InterruptTable table;
  int calls = 0;
  table.Install(0x2F, [&](RCALLSTRUCT&) { ++calls; });
  RCALLSTRUCT regs{};
  EXPECT_TRUE(SimulateRealModeInterrupt(table, 0x2F, 0, 0, nullptr));
  EXPECT_TRUE(SimulateRealModeInterrupt(table, 0x2F, 1, 0, &regs));
  EXPECT_TRUE(SimulateRealModeInterrupt(table, 0x2F, 0, 2, &regs));  // stack words, no stack
  EXPECT_EQ(calls, 0);
}

TEST(Dpmi, RegisterBlockIsLaidOutByteForByte) {
  RCALLSTRUCT regs{};
  // The values are chosen so that a checked byte equals its offset plus one: wES = 0x2423, low
  // byte first, puts 0x23 at 0x22 and 0x24 at 0x23.
  regs.dwEDI = 0x04030201;
  regs.wSS = 0x3231;
  regs.wES = 0x2423;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&regs);
  EXPECT_EQ(bytes[0x00], 0x01);
  EXPECT_EQ(bytes[0x03], 0x04);
  EXPECT_EQ(bytes[0x22], 0x23);
  EXPECT_EQ(bytes[0x23], 0x24);
  EXPECT_EQ(bytes[0x30], 0x31);
  EXPECT_EQ(bytes[0x31], 0x32);
}

}  // namespace
}  // namespace dos
