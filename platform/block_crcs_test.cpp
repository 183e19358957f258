// Block CRCs taken as a stream passes: the same, however the stream is cut into pieces, as each
// block's CRC taken alone.
#include "platform/block_crcs.h"

#include <gtest/gtest.h>

#include "platform/crc32.h"

namespace {

std::vector<std::uint8_t> Stream(std::size_t bytes) {
  std::vector<std::uint8_t> stream(bytes);
  for (std::size_t i = 0; i < bytes; ++i) stream[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return stream;
}

TEST(BlockCrcs, KeepsTheCrcOfEachBlockHoweverTheStreamIsCut) {
  const std::vector<std::uint8_t> stream = Stream(12000);
  const std::span<const std::uint8_t> all(stream);
  // 11 whole blocks of 1024 bytes, one of 736.
  std::vector<std::uint32_t> expected;
  for (std::size_t at = 0; at < all.size(); at += 1024)
    expected.push_back(platform::UpdateCrc32(0, all.subspan(at, std::min<std::size_t>(1024, all.size() - at))));
  ASSERT_EQ(expected.size(), 12u);
  for (std::size_t piece : {1u, 4u, 1000u, 1024u, 1025u, 4096u, 12000u}) {
    platform::BlockCrcs blocks(1024);
    for (std::size_t at = 0; at < all.size(); at += piece) blocks.Add(all.subspan(at, std::min(piece, all.size() - at)));
    EXPECT_EQ(blocks.Crcs(), expected) << "pieces of " << piece;
    EXPECT_EQ(blocks.Bytes(), 12000u) << "pieces of " << piece;
  }
}

TEST(BlockCrcs, EndsWithAWholeBlockOrNothing) {
  const std::vector<std::uint8_t> stream = Stream(2048);
  platform::BlockCrcs blocks(1024);
  EXPECT_TRUE(blocks.Crcs().empty());
  blocks.Add(std::span<const std::uint8_t>(stream));
  EXPECT_EQ(blocks.Crcs().size(), 2u);
  blocks.Add({});
  EXPECT_EQ(blocks.Crcs().size(), 2u);
}

}  // namespace
