/*
 * Turns the text of a read offset setting into a sample count, and puts the correcting layer over
 * a disc when that count calls for one.
 */
#include "platform/disc/read_offset.h"

#include <charconv>
#include <string>

namespace disc {

platform::Result<std::int32_t> ParseReadOffset(std::string_view text) {
  const std::string quoted = "'" + std::string(text) + "': ";
  // A sign, '-' or '+', then decimal digits only.
  std::string_view digits = text;
  // from_chars takes a leading '-' but no '+', so the plus is removed here.
  const bool bPlus = digits.starts_with('+');
  if (bPlus) digits.remove_prefix(1);
  long long value = 0;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  // Without the digit test after a plus, "+-6" would pass as -6. An overflowing number still moves
  // ptr to the end, so it gets the range message below.
  if (digits.empty() || (bPlus && (digits.front() < '0' || digits.front() > '9')) || ec == std::errc::invalid_argument ||
      ptr != end)
    return platform::Failure{quoted + "not a whole number of stereo samples"};
  if (ec == std::errc::result_out_of_range || value < -kMaxReadOffsetSamples || value > kMaxReadOffsetSamples)
    return platform::Failure{quoted + "not within -5880 to +5880 samples"};
  return static_cast<std::int32_t>(value);
}

std::unique_ptr<Disc> WrapInReadOffset(std::unique_ptr<Disc> disc, std::int32_t samples) {
  if (samples == 0 || !disc) return disc;
  return std::make_unique<ReadOffsetDisc>(std::move(disc), samples);
}

}  // namespace disc
