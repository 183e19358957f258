/*
 * Builds the expected audio in two steps: ExactDriveAudio reads the source in successive chunks
 * and passes each to ReferenceResample, which blends neighbouring input frames into output frames.
 */
#include "tests/reference_audio.h"

#include <cmath>

namespace {

std::int16_t Sample(std::span<const std::uint8_t> b, std::size_t frame, int channel) {
  // A frame is 4 bytes, channel 0 first, low byte first: frame 2, channel 1 starts at byte 10.
  const std::size_t at = frame * 4 + static_cast<std::size_t>(channel) * 2;
  return static_cast<std::int16_t>(b[at] | b[at + 1] << 8);
}

}  // namespace

std::vector<std::uint8_t> ReferenceResample(std::span<const std::uint8_t> chunk) {
  const std::uint64_t frames = chunk.size() / 4;
  // Rounding down keeps frame n + 1 inside the chunk: of 588 frames, the last output, j = 425,
  // reads 585 and 586.
  const std::uint64_t outFrames = frames * 320 / 441;
  std::vector<std::uint8_t> out(outFrames * 4);
  // Widened from single precision rather than written as a double, since its rounding carries into
  // the weights.
  const double c = static_cast<double>(0.003125f);
  for (std::uint64_t j = 0; j < outFrames; ++j) {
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

std::vector<std::uint8_t> ExactDriveAudio(const SectorSource& source, std::int32_t lStart, int n,
                                          std::int64_t chunks) {
  const auto nChunkSectors = static_cast<std::uint32_t>(n - 1);
  std::vector<std::uint8_t> data, raw(nChunkSectors * 2352u);
  for (std::int64_t k = 0; k < chunks; ++k) {
    source(lStart + static_cast<std::int32_t>(k * nChunkSectors), nChunkSectors, raw);
    // Chunks are not joined before resampling: three one-sector chunks give 3 * 426 = 1278 frames,
    // where one three-sector chunk gives 1280.
    const std::vector<std::uint8_t> chunk = ReferenceResample(raw);
    data.insert(data.end(), chunk.begin(), chunk.end());
  }
  return data;
}
