// Each piece of an image summed as it decodes in chunks of its own size: a piece's CRC-32,
// AccurateRip and CUETools database sums and peak are those of its bytes taken whole, whatever
// chunk boundaries cross it.
#include "ripper/image_pieces.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/accuraterip.h"
#include "platform/crc32.h"
#include "platform/ctdb.h"
#include "tests/support/scratch_folder.h"

namespace {

void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

// A 44.1 kHz 16-bit stereo WAV of `audio`.
void WriteWav(const std::string& path, const std::vector<std::uint8_t>& audio) {
  std::string out = "RIFF";
  PutLe(out, static_cast<std::uint32_t>(36 + audio.size()), 4);
  out += "WAVEfmt ";
  for (const auto& [value, bytes] : std::vector<std::pair<std::uint32_t, int>>{{16, 4}, {1, 2}, {2, 2}, {44100, 4}, {176400, 4}, {4, 2}, {16, 2}})
    PutLe(out, value, bytes);
  out += "data";
  PutLe(out, static_cast<std::uint32_t>(audio.size()), 4);
  out.append(audio.begin(), audio.end());
  std::ofstream(path, std::ios::binary) << out;
}

TEST(ImagePieces, EachPieceIsSummedAsIfTakenWhole) {
  sondrift_tests::ScratchFolder scratch("sondrift-image-pieces");
  // 40 sectors; the WAV is read 16384 samples at a time, so pieces cross chunk boundaries.
  constexpr std::uint64_t kSamples = 40 * 588 * 2;
  std::vector<std::uint8_t> audio;
  for (std::uint64_t i = 0; i < kSamples * 2; ++i) {
    // -25000 to 24999: a peak of 25000.
    const auto value = static_cast<std::uint16_t>(static_cast<std::int32_t>(i * 7919 % 50000) - 25000);
    audio.push_back(static_cast<std::uint8_t>(value));
    audio.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  // Full scale (-32768) once, in the third piece.
  audio[4 * 30000] = 0x00;
  audio[4 * 30000 + 1] = 0x80;
  const std::string path = (scratch.path() / "disc.wav").string();
  WriteWav(path, audio);
  const std::vector<ImagePiece> pieces = {{0, 588 * 5, false, false, false},
                                          {588 * 5, 588 * 40, true, true, false},
                                          {588 * 45, kSamples - 588 * 45, true, false, true}};
  const platform::Result<ImageSums> sums = SumImagePieces(path, pieces, kSamples - 588 * 5);
  ASSERT_TRUE(sums.ok()) << sums.error();
  EXPECT_EQ(sums->facts.audioCrc, platform::UpdateCrc32(0, audio));
  ASSERT_EQ(sums->pieces.size(), pieces.size());
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const ImagePiece& p = pieces[k];
    const std::span<const std::uint8_t> bytes(audio.data() + p.first * 4, p.samples * 4);
    const PieceSums& got = sums->pieces[k];
    EXPECT_EQ(got.bytes, bytes.size()) << k;
    EXPECT_EQ(got.crc, platform::UpdateCrc32(0, bytes)) << k;
    platform::AccurateRipSums ar;
    std::uint32_t ctdb = 0;
    if (p.summed) {
      platform::UpdateAccurateRip(ar, bytes, 1, platform::AccurateRipWindowOf(static_cast<std::uint32_t>(p.samples), p.firstTrack, p.lastTrack));
      ctdb = platform::UpdateCtdbCrc(0, bytes, 0, platform::CtdbWindowOf(p.samples, p.firstTrack, p.lastTrack, kSamples - 588 * 5));
    }
    EXPECT_EQ(got.accurateRip.v1, ar.V1()) << k;
    EXPECT_EQ(got.accurateRip.v2, ar.V2()) << k;
    EXPECT_EQ(got.ctdbCrc, ctdb) << k;
    EXPECT_EQ(got.peakSample, k == 2 ? 32768u : 25000u) << k;
  }
  const platform::Result<ImageSums> none = SumImagePieces((scratch.path() / "absent.flac").string(), pieces, kSamples);
  EXPECT_FALSE(none.ok());
}

}  // namespace
