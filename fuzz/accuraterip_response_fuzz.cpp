// Fuzz target: an arbitrary AccurateRip response (a dBAR-....bin file, or what a server sent),
// read for the disc its first header names (so that every header past the first must agree with
// it), then the verdict on each of the disc's tracks and one past them, for sums that the
// response holds and sums it does not.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "ripper/accuraterip_response.h"
#include "tests/support/fuzz_target.h"

namespace {

std::uint32_t Little(const std::uint8_t* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return sondrift_tests::StartFuzzTarget(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DiscIds ids{};
  if (size >= 13) ids = DiscIds{data[0], Little(data + 1), Little(data + 5), Little(data + 9)};
  const auto submissions = ParseAccurateRipResponse(std::span(data, size), ids);
  if (!submissions.ok()) return 0;
  const AccurateRipLookup lookup{AccurateRipLookup::State::kHave, *submissions, "fuzz"};
  for (const AccurateRipSubmission& submission : *submissions)
    if (submission.tracks.size() != ids.audioTracks) std::abort();
  const std::vector<std::uint8_t> again = AccurateRipResponseBytes(*submissions);
  if (again != std::vector<std::uint8_t>(data, data + size)) std::abort();
  for (std::size_t place = 0; place <= ids.audioTracks; ++place) {
    std::optional<console::AccurateRipSums> held;
    if (place < ids.audioTracks) held = console::AccurateRipSums{(*submissions)[0].tracks[place].checksum, 0};
    for (const auto& sums : {held, std::optional<console::AccurateRipSums>{}, std::optional(console::AccurateRipSums{1, 2})})
      (void)DescribeVerdict(CheckTrack(lookup, place, sums));
  }
  return 0;
}
