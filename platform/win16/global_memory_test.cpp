/*
 * Checks the block life cycle through the public calls, with the win16 record functions showing
 * counts the API itself does not return. The heap outlives each test, so tests free their blocks
 * and lift the failure budgets they set.
 */
#include "platform/win16/global_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(GlobalMemory, ZeroInitMoveableBlockLocksUnlocksAndFrees) {
  // A baseline, since blocks of other tests may be counted too.
  const std::size_t nBefore = win16::GlobalBlockCount();
  const HGLOBAL hMem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 1280);
  ASSERT_NE(hMem, 0);
  EXPECT_EQ(win16::GlobalBlockCount(), nBefore + 1);
  auto* p = static_cast<std::uint8_t*>(GlobalLock(hMem));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 32, 0u);
  for (int i = 0; i < 1280; ++i) ASSERT_EQ(p[i], 0) << i;
  p[1279] = 0x5A;
  EXPECT_EQ(GlobalLock(hMem), p) << "a locked block stays put";
  EXPECT_EQ(win16::GlobalLockCount(hMem), 2);
  EXPECT_EQ(GlobalFree(hMem), hMem) << "a locked block is not freed";
  EXPECT_EQ(GlobalUnlock(hMem), TRUE);
  EXPECT_EQ(GlobalUnlock(hMem), FALSE);
  // The count went 2, 1, 0; a further unlock finds it at 0 and leaves it there.
  EXPECT_EQ(GlobalUnlock(hMem), FALSE) << "not locked";
  // With the count back at 0, this lock copies the block to new storage, so p must not be used
  // from here on.
  auto* q = static_cast<std::uint8_t*>(GlobalLock(hMem));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q[1279], 0x5A) << "contents survive a move";
  EXPECT_EQ(GlobalUnlock(hMem), FALSE);
  EXPECT_EQ(GlobalFree(hMem), 0);
  EXPECT_EQ(win16::GlobalBlockCount(), nBefore);
  EXPECT_EQ(GlobalLock(hMem), nullptr);
  EXPECT_EQ(GlobalFree(hMem), hMem);
  EXPECT_EQ(win16::GlobalLockCount(hMem), -1);
}

TEST(GlobalMemory, RefusesZeroBytesAndUnknownHandles) {
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 0), 0);
  // 64 MiB is above the 16 MiB limit for one block.
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 64u * 1024 * 1024), 0);
  EXPECT_EQ(GlobalLock(0), nullptr);
  EXPECT_EQ(GlobalUnlock(0), FALSE);
  EXPECT_EQ(GlobalFree(0x7777), 0x7777);
}

TEST(GlobalMemory, HandlesAreDistinctWhileLive) {
  HGLOBAL h[8];
  for (HGLOBAL& hMem : h) ASSERT_NE(hMem = GlobalAlloc(GMEM_FIXED, 16), 0);
  for (int i = 0; i < 8; ++i)
    for (int j = i + 1; j < 8; ++j) EXPECT_NE(h[i], h[j]);
  for (HGLOBAL hMem : h) EXPECT_EQ(GlobalFree(hMem), 0);
}

TEST(GlobalMemory, TestSeamFailsAllocationsAndLocksAfterABudget) {
  // The budget of 1 pays for hFirst; at 0 it stays exhausted, so both later calls fail.
  win16::FailGlobalAllocAfter(1);
  const HGLOBAL hFirst = GlobalAlloc(GMEM_MOVEABLE, 8);
  EXPECT_NE(hFirst, 0);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 8), 0);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 8), 0);
  win16::FailGlobalAllocAfter(-1);
  const HGLOBAL hSecond = GlobalAlloc(GMEM_MOVEABLE, 8);
  EXPECT_NE(hSecond, 0);

  win16::FailGlobalLockAfter(0);
  // The refusal comes before the count is raised, so it must still be 0.
  EXPECT_EQ(GlobalLock(hFirst), nullptr);
  EXPECT_EQ(win16::GlobalLockCount(hFirst), 0);
  win16::FailGlobalLockAfter(-1);
  EXPECT_NE(GlobalLock(hFirst), nullptr);
  GlobalUnlock(hFirst);
  EXPECT_EQ(GlobalFree(hFirst), 0);
  EXPECT_EQ(GlobalFree(hSecond), 0);
}

}  // namespace
