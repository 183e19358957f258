/*
 * Builds in memory the bytes that stand before a stream's frames. FlacStreamHead and
 * FlacStreamInfo append field after field to a vector, so the order of calls is the byte order.
 * The STREAMINFO body has one size with or without totals, so a later one can overwrite the first.
 */
#include "platform/files/flac_stream_head.h"

#include <FLAC/format.h>

#include <cstring>

namespace files {
namespace {

constexpr std::uint32_t kPaddingBytes = 8192;

void AppendBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int k = bytes - 1; k >= 0; --k) out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}
// Vorbis comment lengths are little-endian, unlike FLAC's own fields.
void AppendLittle32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}
// A metadata block's header (section 8.1).
void AppendBlockHeader(std::vector<std::uint8_t>& out, bool last, unsigned type, std::uint32_t length) {
  out.push_back(static_cast<std::uint8_t>((last ? 0x80 : 0) | type));
  AppendBigEndian(out, length, 3);
}

}  // namespace

std::vector<std::uint8_t> FlacStreamInfo(const FlacStreamTotals& t) {
  std::vector<std::uint8_t> info;
  AppendBigEndian(info, t.blockFrames, 2);
  AppendBigEndian(info, t.blockFrames, 2);
  AppendBigEndian(info, t.minFrameBytes, 3);
  AppendBigEndian(info, t.maxFrameBytes, 3);
  // From the top: 20 bits of rate, 3 of channels less one, 5 of sample bits less one, 36 of total.
  // With no frames this gives 0A C4 42 F0 00 00 00 00; a total of 2^36 or more would spill into
  // the sample bits.
  AppendBigEndian(info, std::uint64_t{44100} << 44 | std::uint64_t{2 - 1} << 41 | std::uint64_t{16 - 1} << 36 | t.frames, 8);
  info.insert(info.end(), t.md5.begin(), t.md5.end());
  return info;
}

std::vector<std::uint8_t> FlacStreamHead(unsigned blockFrames) {
  std::vector<std::uint8_t> head = {'f', 'L', 'a', 'C'};
  AppendBlockHeader(head, false, 0, 34);
  const std::vector<std::uint8_t> info = FlacStreamInfo({blockFrames, 0, 0, 0, {}});
  head.insert(head.end(), info.begin(), info.end());
  const std::size_t vendor = std::strlen(FLAC__VENDOR_STRING);
  // The vendor length, the string, the comment count.
  AppendBlockHeader(head, false, 4, static_cast<std::uint32_t>(4 + vendor + 4));
  AppendLittle32(head, static_cast<std::uint32_t>(vendor));
  head.insert(head.end(), FLAC__VENDOR_STRING, FLAC__VENDOR_STRING + vendor);
  AppendLittle32(head, 0);  // no comments
  // Only the final block may carry the last flag; frames follow it.
  AppendBlockHeader(head, true, 1, kPaddingBytes);
  head.resize(head.size() + kPaddingBytes);
  return head;
}

}  // namespace files
