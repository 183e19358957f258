#include "ripper/file_sums.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/accuraterip.h"

namespace {

constexpr std::size_t kSampleBytes = 4;

// The AccurateRip sums of a stream whose length is known only at its end: each sample is summed
// once the samples a last track leaves out have come after it, so that those are the ones left
// held back when the stream ends.
class StreamSums {
 public:
  StreamSums(bool firstTrack, bool lastTrack)
      : window_(platform::AccurateRipWindowOf(std::numeric_limits<std::uint32_t>::max(), firstTrack, false)),
        holdBytes_(lastTrack ? platform::kAccurateRipSkippedSamples * kSampleBytes : 0) {}

  void Take(std::span<const std::uint8_t> bytes) {
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    const std::size_t whole = held_.size() - held_.size() % kSampleBytes;
    if (whole <= holdBytes_) return;
    const std::size_t ready = whole - holdBytes_;
    platform::UpdateAccurateRip(sums_, std::span(held_.data(), ready), position_, window_);
    position_ += static_cast<std::uint32_t>(ready / kSampleBytes);
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(ready));
  }

  console::AccurateRipSums Sums() const { return {sums_.V1(), sums_.V2()}; }

 private:
  platform::AccurateRipWindow window_;
  std::size_t holdBytes_;
  std::vector<std::uint8_t> held_;
  std::uint32_t position_ = 1;
  platform::AccurateRipSums sums_;
};

}  // namespace

platform::Result<FileSums> SumAudioFile(const std::string& path, bool firstTrack, bool lastTrack,
                                        const files::AudioReceiver& also) {
  StreamSums sums(firstTrack, lastTrack);
  platform::Result<files::AudioFileFacts> facts = files::ScanAudioFile(path, [&](std::span<const std::uint8_t> bytes) {
    sums.Take(bytes);
    if (also) also(bytes);
  });
  if (!facts.ok()) return facts.failure();
  return FileSums{*facts, sums.Sums()};
}
