/*
 * Converts 44.1 kHz stereo audio to 32 kHz. ExactDriveRangeAudio reads a range in chunks, hands
 * each to ReferenceResample and joins the results, so no interpolation crosses a chunk's edge.
 */
#include "tests/support/reference_audio.h"

#include <algorithm>
#include <cmath>

namespace {

std::int16_t Sample(std::span<const std::uint8_t> b, std::size_t frame, int channel) {
  const std::size_t at = frame * 4 + static_cast<std::size_t>(channel) * 2;
  return static_cast<std::int16_t>(b[at] | b[at + 1] << 8);
}

}  // namespace

std::vector<std::uint8_t> ReferenceResample(std::span<const std::uint8_t> chunk) {
  const std::uint64_t frames = chunk.size() / 4;
  // The last output lies at least 441/320 frames before the end, so frame n + 1 below is still
  // inside the chunk.
  const std::uint64_t outFrames = frames * 320 / 441;
  std::vector<std::uint8_t> out(outFrames * 4);
  // 1/320, rounded to single precision before it is widened, so that the positions carry that
  // rounding.
  const double c = static_cast<double>(0.003125f);
  for (std::uint64_t j = 0; j < outFrames; ++j) {
    // For j = 321, i is 1, p about 1.378 and index 1, so n = 441 + 1 = 442: the output blends
    // frame 442 (weight about 0.622) with frame 443 (about 0.378).
    const std::uint64_t i = j % 320;
    const double p = static_cast<double>(i) * 441.0 * c;
    const auto index = static_cast<std::int64_t>(p);
    const float t = static_cast<float>(p);
    const float wNext = t - static_cast<float>(index);
    const float wCur = static_cast<float>(index) + 1.0f - t;
    const std::uint64_t n = 441 * (j / 320) + static_cast<std::uint64_t>(index);
    for (int ch = 0; ch < 2; ++ch) {
      const double v = Sample(chunk, n, ch) * static_cast<double>(wCur) +
                       Sample(chunk, n + 1, ch) * static_cast<double>(wNext);
      const auto s = static_cast<std::int16_t>(std::trunc(v));
      out[j * 4 + static_cast<std::size_t>(ch) * 2] = static_cast<std::uint8_t>(s & 0xFF);
      out[j * 4 + static_cast<std::size_t>(ch) * 2 + 1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
    }
  }
  return out;
}

std::vector<std::uint8_t> ExactDriveRangeAudio(const SectorSource& source, std::int32_t lStart,
                                               std::uint32_t dwSectors, int n) {
  // n must be at least 2: with 1 a chunk has no sectors and done never advances.
  const auto nChunkSectors = static_cast<std::uint32_t>(n - 1);
  std::vector<std::uint8_t> data, raw;
  for (std::uint32_t done = 0; done < dwSectors;) {
    const std::uint32_t count = std::min(nChunkSectors, dwSectors - done);
    raw.resize(std::size_t{count} * 2352u);
    source(lStart + static_cast<std::int32_t>(done), count, raw);
    const std::vector<std::uint8_t> chunk = ReferenceResample(raw);
    data.insert(data.end(), chunk.begin(), chunk.end());
    done += count;
  }
  return data;
}
