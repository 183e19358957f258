// A file's AccurateRip sums, computed while it is decoded, as the definition gives them for the
// whole track at once: the first audio track leaves out its first 2939 samples, the last its last
// 2940, across the reader's block boundaries and for tracks shorter than what is left out.
#include "ripper/file_sums.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace {

void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

// Samples that differ everywhere (a multiplicative sequence), as 32-bit stereo words.
std::vector<std::uint32_t> Samples(std::uint32_t count) {
  std::vector<std::uint32_t> samples(count);
  std::uint32_t x = 12345;
  for (std::uint32_t& s : samples) s = x = x * 1664525u + 1013904223u;
  return samples;
}

void WriteWav(const std::string& path, const std::vector<std::uint32_t>& samples) {
  std::string out = "RIFF";
  PutLe(out, static_cast<std::uint32_t>(36 + samples.size() * 4), 4);
  out += "WAVEfmt ";
  for (const std::uint32_t v : {16u, 1u | 2u << 16, 44100u, 44100u * 4, 4u | 16u << 16}) PutLe(out, v, 4);
  out += "data";
  PutLe(out, static_cast<std::uint32_t>(samples.size() * 4), 4);
  for (const std::uint32_t s : samples) PutLe(out, s, 4);
  std::ofstream(path, std::ios::binary) << out;
}

// The sums by their definition: each sample in the window times its 1-based position, the
// products' low halves summed (v1) and their high halves added to that (v2).
console::AccurateRipSums Expected(const std::vector<std::uint32_t>& samples, bool first, bool last) {
  const std::uint64_t n = samples.size();
  const std::uint64_t from = first ? 2940 : 1, to = last ? (n > 2940 ? n - 2940 : 0) : n;
  std::uint32_t low = 0, high = 0;
  for (std::uint64_t position = from; position <= to; ++position) {
    const std::uint64_t product = std::uint64_t{samples[position - 1]} * position;
    low += static_cast<std::uint32_t>(product);
    high += static_cast<std::uint32_t>(product >> 32);
  }
  return {low, low + high};
}

TEST(SumAudioFile, GivesTheTracksSumsUnderTheFirstAndLastTrackRules) {
  const sondrift_tests::ScratchFolder scratch("sondrift-file-sums");
  const struct {
    std::uint32_t samples;
    bool first, last;
  } cases[] = {
      {40000, false, false}, {40000, true, false}, {40000, false, true}, {40000, true, true},
      {16384 + 2940, false, true},  // what a last track leaves out is a whole block of the reader
      {2941, true, true},           {2940, false, true},                {1000, true, true},
      {2939, true, false},          {0, true, true},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint32_t> samples = Samples(c.samples);
    const std::string path = (scratch.path() / "track.wav").string();
    WriteWav(path, samples);
    const platform::Result<FileSums> sums = SumAudioFile(path, c.first, c.last);
    ASSERT_TRUE(sums.ok()) << sums.error();
    EXPECT_EQ(sums->accurateRip, Expected(samples, c.first, c.last)) << c.samples << " samples, first " << c.first << ", last " << c.last;
    EXPECT_EQ(sums->facts.audioBytes, c.samples * 4ull);
  }
  EXPECT_FALSE(SumAudioFile((scratch.path() / "absent.flac").string(), false, false).ok());
}

}  // namespace
