/*
 * Checks the arena's limits, its reuse of freed space and the zero filling of blocks, along with
 * the bounds of real memory itself. Several tests size the arena so that their blocks fill it
 * exactly, then show with one more request that nothing is left.
 */
#include "platform/dos/conventional_memory.h"

#include <gtest/gtest.h>

namespace dos {
namespace {

TEST(ConventionalMemory, GivesExactlyTheConfiguredBytesInParagraphs) {
  RealMemory memory;
  // 9440 bytes are 590 paragraphs; the first block takes 588 of them and leaves 2.
  ConventionalMemory arena(memory, 4 * 2352 + 32);
  auto buffer = arena.Allocate(4 * 2352);
  ASSERT_TRUE(buffer);
  auto request = arena.Allocate(27);  // 2 paragraphs: exactly what is left
  ASSERT_TRUE(request);
  EXPECT_FALSE(arena.Allocate(1));
  EXPECT_EQ(arena.FreeBytes(), 0u);
  EXPECT_TRUE(arena.Free(request->selector));
  EXPECT_TRUE(arena.Allocate(32));
}

TEST(ConventionalMemory, RefusesZeroAndOversizedRequests) {
  RealMemory memory;
  ConventionalMemory arena(memory, 1000);
  EXPECT_FALSE(arena.Allocate(0));
  EXPECT_FALSE(arena.Allocate(993));  // 1000 rounds down to 992
  EXPECT_TRUE(arena.Allocate(992));
  ConventionalMemory none(memory, 0);
  EXPECT_FALSE(none.Allocate(1));
}

TEST(ConventionalMemory, BlocksAreZeroFilledAndSegmentAndSelectorNameTheSameBytes) {
  RealMemory memory;
  ConventionalMemory arena(memory, kMaxConventionalBytes);
  auto a = arena.Allocate(100);
  ASSERT_TRUE(a);
  std::span<std::uint8_t> bytes = memory.Range(Linear(a->segment, 0), 100);
  // Dirties the block, so that the zero found after reallocation proves it was cleared.
  bytes[5] = 0xAA;
  ASSERT_TRUE(arena.Free(a->selector));
  auto b = arena.Allocate(100);  // first fit reuses the same paragraphs
  ASSERT_TRUE(b);
  EXPECT_EQ(b->segment, a->segment);
  EXPECT_EQ(memory.Range(Linear(b->segment, 0), 100)[5], 0);
  EXPECT_GE(Linear(b->segment, 0), kArenaBase);
  EXPECT_EQ(arena.Find(b->selector)->segment, b->segment);
  EXPECT_FALSE(arena.Find(0x1234));
  EXPECT_FALSE(arena.Free(0x1234));
}

TEST(ConventionalMemory, FreedHolesAreReusedFirstFit) {
  RealMemory memory;
  // 48 paragraphs, which the three blocks of 16 fill completely.
  ConventionalMemory arena(memory, 48 * 16);
  auto a = arena.Allocate(16 * 16);
  auto b = arena.Allocate(16 * 16);
  auto c = arena.Allocate(16 * 16);
  ASSERT_TRUE(a && b && c);
  EXPECT_FALSE(arena.Allocate(16));
  arena.Free(b->selector);
  // Takes half of the 16-paragraph hole b left; the next request for 8 fills the rest.
  auto d = arena.Allocate(8 * 16);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->segment, b->segment);
  EXPECT_TRUE(arena.Allocate(8 * 16));
  EXPECT_FALSE(arena.Allocate(16));
}

TEST(RealMemory, RangesOutsideTheMegabyteAreEmpty) {
  RealMemory memory;
  EXPECT_EQ(memory.Range(kRealMemorySize - 4, 4).size(), 4u);
  EXPECT_TRUE(memory.Range(kRealMemorySize - 4, 5).empty());
  // In 32 bits this start plus this length wraps to 0x10, which would look like an end within
  // range.
  EXPECT_TRUE(memory.Range(0xFFFFFFF0u, 0x20).empty());
  // 0xFFFF0 + 0xFFFF: the address runs on past the megabyte and does not wrap to its start.
  EXPECT_EQ(Linear(0xFFFF, 0xFFFF), 0x10FFEFu);
  EXPECT_TRUE(memory.Range(Linear(0xFFFF, 0xFFFF), 1).empty());
}

}  // namespace
}  // namespace dos
