// The frame steps of the FLAC join: both checks against their catalogued check values and a
// header of RFC 9639's examples, coded numbers at each length's edges, and a frame libFLAC made
// moved to other numbers and read back.
#include "platform/files/flac_frames.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>

#include "platform/files/flac_segment.h"

namespace files {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// CRC-16 a bit at a time, as the polynomial is written down.
std::uint16_t BitwiseCrc16(std::span<const std::uint8_t> bytes) {
  unsigned crc = 0;
  for (const std::uint8_t b : bytes) {
    crc ^= unsigned{b} << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? (crc << 1 ^ 0x8005) & 0xFFFF : crc << 1 & 0xFFFF;
  }
  return static_cast<std::uint16_t>(crc);
}

TEST(FlacFrames, ChecksGiveTheirCatalogValues) {
  // "123456789": CRC-8/SMBUS 0xF4 and CRC-16/UMTS 0xFEE8, the parameters both checks have.
  EXPECT_EQ(FlacCrc8(Bytes("123456789")), 0xF4);
  EXPECT_EQ(FlacCrc16(Bytes("123456789")), 0xFEE8);
  // The first frame header of RFC 9639's example file 1 (appendix D.1) ends in CRC-8 0xBF.
  const std::uint8_t header[] = {0xFF, 0xF8, 0x69, 0x18, 0x00, 0x00};
  EXPECT_EQ(FlacCrc8(header), 0xBF);
  // Eight bytes a step, and the bytes after: every length to 40 against the bitwise form.
  std::mt19937 random(5);
  std::vector<std::uint8_t> data(40);
  for (auto& b : data) b = static_cast<std::uint8_t>(random());
  for (std::size_t n = 0; n <= data.size(); ++n)
    EXPECT_EQ(FlacCrc16(std::span(data).first(n)), BitwiseCrc16(std::span(data).first(n))) << n;
}

TEST(FlacFrames, CodedNumbersTakeUtf8sLengths) {
  const struct {
    std::uint32_t number;
    std::vector<std::uint8_t> coded;
  } cases[] = {
      {0, {0x00}},
      {0x7F, {0x7F}},
      {0x80, {0xC2, 0x80}},
      {0x7FF, {0xDF, 0xBF}},
      {0x800, {0xE0, 0xA0, 0x80}},
      {0xFFFF, {0xEF, 0xBF, 0xBF}},
      {0x10000, {0xF0, 0x90, 0x80, 0x80}},
      {0x1FFFFF, {0xF7, 0xBF, 0xBF, 0xBF}},
      {0x200000, {0xF8, 0x88, 0x80, 0x80, 0x80}},
      {0x3FFFFFF, {0xFB, 0xBF, 0xBF, 0xBF, 0xBF}},
      {0x4000000, {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}},
      {0x7FFFFFFF, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> out;
    AppendCodedNumber(c.number, out);
    EXPECT_EQ(out, c.coded) << std::hex << c.number;
  }
}

// The first frame of a block of noise, as libFLAC makes it.
std::vector<std::uint8_t> OneFrame(unsigned blockFrames, std::size_t frames) {
  std::mt19937 random(11);
  std::vector<std::uint8_t> audio(frames * 4);
  for (auto& b : audio) b = static_cast<std::uint8_t>(random());
  const EncodedSegment segment = EncodeSegment(audio, {blockFrames, 1, 0}, 0);
  EXPECT_TRUE(segment.ok);
  return segment.bytes;
}

TEST(FlacFrames, ARenumberedFrameReadsBackWithItsNewNumberAndChecks) {
  // A whole block, and a short last one (its size in the header after the number).
  for (const std::size_t frames : {std::size_t{1152}, std::size_t{300}}) {
    const std::vector<std::uint8_t> frame = OneFrame(1152, frames);
    FlacFrameHeader original;
    ASSERT_TRUE(ReadFlacFrameHeader(frame, &original));
    ASSERT_EQ(original.number, 0u);
    for (const std::uint32_t number : {0u, 1u, 127u, 128u, 2047u, 2048u, 65535u, 65536u, 0x7FFFFFFFu}) {
      std::vector<std::uint8_t> out = {0xAA};  // appended after what is there
      ASSERT_TRUE(AppendRenumberedFrame(frame, number, out)) << number;
      const std::span<const std::uint8_t> moved = std::span(out).subspan(1);
      FlacFrameHeader header;
      ASSERT_TRUE(ReadFlacFrameHeader(moved, &header)) << number;
      EXPECT_EQ(header.number, number);
      EXPECT_EQ(moved.size(), frame.size() - original.numberBytes + header.numberBytes) << number;
      EXPECT_EQ(FlacCrc16(moved.first(moved.size() - 2)), moved[moved.size() - 2] << 8 | moved.back()) << number;
      // The subframes are the frame's own.
      EXPECT_TRUE(std::equal(frame.begin() + static_cast<std::ptrdiff_t>(original.headerBytes), frame.end() - 2,
                             moved.begin() + static_cast<std::ptrdiff_t>(header.headerBytes)))
          << number;
    }
  }
}

TEST(FlacFrames, WhatIsNoSoundFixedBlockFrameIsRefusedAndLeavesTheOutput) {
  const std::vector<std::uint8_t> frame = OneFrame(1152, 1152);
  // The byte at `at` changed, the header's CRC-8 (byte 5 here) taken again unless it is the one.
  const auto changed = [&](std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> bytes = frame;
    bytes[at] = value;
    if (at != 5) bytes[5] = FlacCrc8(std::span(bytes).first(5));
    return bytes;
  };
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"no sync code", changed(0, 0xFE)},
      {"the reserved bit set", changed(1, 0xFA)},
      {"variable block sizes", changed(1, 0xF9)},
      {"a header CRC that does not hold", changed(5, frame[5] ^ 0x01)},
      {"a continuation byte for the number", changed(4, 0x80)},
      {"cut inside the header", std::vector<std::uint8_t>(frame.begin(), frame.begin() + 5)},
      {"nothing", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> out = {1, 2, 3};
    EXPECT_FALSE(AppendRenumberedFrame(c.bytes, 9, out)) << c.what;
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3})) << c.what;
  }
}

}  // namespace
}  // namespace files
