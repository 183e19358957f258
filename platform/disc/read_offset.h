// The read offset correction: a forwarding layer over any disc that shifts what raw reads
// deliver by a drive's read offset, as AccurateRip lists it per drive model. With an offset of N
// stereo samples, sector s delivers the disc's stream from sample s x 588 + N on (zeros where that
// lies outside the disc), so that a drive whose reads start N samples early (a negative offset
// reads late) gives the disc's own samples at every sector. It stands below KELP, which never sees
// it, in front of drives and images alike, and in front of the drive model when there is one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disc/disc.h"
#include "platform/disc/disc_wrapper.h"
#include "platform/disc/stream_reader.h"
#include "platform/result.h"

namespace disc {

// The largest correction either way: ten sectors of samples.
constexpr std::int32_t kMaxReadOffsetSamples = 5880;

// A read offset setting: a whole number of stereo samples from -5880 to +5880 (a '+' may stand
// before it). Fails with a one-line reason for anything else.
platform::Result<std::int32_t> ParseReadOffset(std::string_view text);

class ReadOffsetDisc final : public DiscWrapper {
 public:
  ReadOffsetDisc(std::unique_ptr<Disc> disc, std::int32_t samples) : DiscWrapper(std::move(disc)), samples_(samples) {}

  // The asked sectors must be on the disc, as without the correction; see the header comment.
  DriveStatus ReadSectors(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) override {
    return reader_.Read(wrapped(), first, count, -4 * static_cast<std::int64_t>(samples_), out);
  }
  // The drive's pointers moved with the bytes they flag (none near the disc's ends).
  std::span<const std::uint8_t> LastC2Pointers() const override { return reader_.LastC2Pointers(); }

 private:
  std::int32_t samples_;
  StreamReader reader_;
};

// `disc` behind the correction of `samples`; `disc` itself when samples is 0.
std::unique_ptr<Disc> WrapInReadOffset(std::unique_ptr<Disc> disc, std::int32_t samples);

}  // namespace disc
