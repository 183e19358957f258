#include "platform/disc/demo_disc.h"

#include <array>

#include "platform/disc/music.h"

namespace disc {
namespace {

constexpr std::int64_t kFramesPerSector = kRawSectorBytes / 4;
constexpr std::int64_t kFramesPerSecond = 44100;
constexpr std::int64_t kBeatFrames = 44100 * 3 / 10;  // 200 beats a minute
constexpr std::int32_t kSilenceSectors = 75;          // before every track after the first

// Track lengths in sectors, audio and the silence before the next track included.
constexpr std::array<std::int32_t, 5> kTrackSectors = {3075, 4201, 2626, 4802, 3379};

using music::kScale;
using music::Wave;

// The mix's low 32 bits: a note, a root, a burst of noise.
std::uint32_t Hash(std::uint64_t x) { return static_cast<std::uint32_t>(music::Mix(x)); }

}  // namespace

DemoDisc::DemoDisc() {
  toc_.firstTrack = 1;
  toc_.lastTrack = static_cast<std::uint8_t>(kTrackSectors.size());
  std::int32_t start = 0;
  for (std::size_t t = 0; t < kTrackSectors.size(); ++t) {
    toc_.tracks.push_back(TrackInfo{static_cast<std::uint8_t>(t + 1), start, 0});
    start += kTrackSectors[t];
  }
  toc_.leadOut = start;
}

DriveStatus DemoDisc::ReadToc(TableOfContents& toc) {
  toc = toc_;
  return DriveStatus::Ok();
}

std::string DemoDisc::MediaCatalogNumber() { return "4006381333931"; }

// Door closed, raw and cooked reading, audio play, Red Book addressing; see the IOCTL device
// status bits.
std::uint32_t DemoDisc::DeviceParameters() { return 0x0214; }

void DemoDisc::SynthesizeFrame(std::int64_t frame, std::int16_t& left, std::int16_t& right) const {
  // Which track, and where in it.
  std::size_t track = 0;
  while (track + 1 < toc_.tracks.size() &&
         frame >= toc_.tracks[track + 1].start * kFramesPerSector)
    ++track;
  const std::int64_t inTrack = frame - toc_.tracks[track].start * kFramesPerSector;
  const std::int64_t trackFrames = kTrackSectors[track] * kFramesPerSector;
  const std::int64_t audioFrames =
      trackFrames - (track + 1 < toc_.tracks.size() ? kSilenceSectors * kFramesPerSector : 0);
  if (inTrack >= audioFrames) {
    left = right = 0;
    return;
  }

  const std::int64_t beat = inTrack / kBeatFrames;
  const std::uint32_t sinceBeat = static_cast<std::uint32_t>(inTrack % kBeatFrames);
  const std::uint64_t seed = (track + 1) * 0x9E3779B97F4A7C15ULL;

  // Melody: one plucked note a beat, decaying over the beat.
  const std::uint32_t note = Hash(seed + static_cast<std::uint64_t>(beat)) % kScale.size();
  const std::int32_t melodyEnv = static_cast<std::int32_t>(kBeatFrames - sinceBeat) * 256 /
                                 static_cast<std::int32_t>(kBeatFrames);
  const std::int32_t melody = Wave(kScale[note] * sinceBeat) * melodyEnv >> 8;

  // Bass: the root of each bar of four beats, an octave below, sustained.
  const std::int64_t bar = beat / 4;
  const std::uint32_t sinceBar = static_cast<std::uint32_t>(inTrack - bar * 4 * kBeatFrames);
  const std::uint32_t root = Hash(seed ^ static_cast<std::uint64_t>(bar) << 20) % 5;
  const std::int32_t bass = Wave(kScale[root] / 2 * sinceBar) / 2;

  // Shaker: a burst of noise on the off-beat, never the same twice.
  std::int32_t shaker = 0;
  const std::uint32_t half = static_cast<std::uint32_t>(kBeatFrames / 2);
  if (sinceBeat >= half && sinceBeat < half + 2000) {
    const std::int32_t env = static_cast<std::int32_t>(half + 2000 - sinceBeat);
    shaker = (static_cast<std::int32_t>(Hash(seed + static_cast<std::uint64_t>(frame)) & 0x3FFF) - 0x2000) *
             env / 2000;
  }

  // Fade the first and last second of a track.
  std::int64_t fade = 256;
  if (inTrack < kFramesPerSecond) fade = inTrack * 256 / kFramesPerSecond;
  if (audioFrames - inTrack < kFramesPerSecond) fade = (audioFrames - inTrack) * 256 / kFramesPerSecond;

  const std::int64_t l = (melody * 5 / 8 + bass * 3 / 4 + shaker) * fade >> 8;
  const std::int64_t r = (melody * 3 / 8 + bass * 3 / 4 + shaker / 2) * fade >> 8;
  left = static_cast<std::int16_t>(l);
  right = static_cast<std::int16_t>(r);
}

DriveStatus DemoDisc::ReadSectors(std::int32_t first, std::uint32_t count,
                                  std::span<std::uint8_t> out) {
  if (first < 0 || count > static_cast<std::uint32_t>(toc_.leadOut) ||
      first > toc_.leadOut - static_cast<std::int32_t>(count) ||
      out.size() < static_cast<std::size_t>(count) * kRawSectorBytes)
    return DriveError::kSectorNotFound;
  std::uint8_t* p = out.data();
  const std::int64_t begin = static_cast<std::int64_t>(first) * kFramesPerSector;
  const std::int64_t end = begin + static_cast<std::int64_t>(count) * kFramesPerSector;
  for (std::int64_t frame = begin; frame < end; ++frame) {
    std::int16_t l, r;
    SynthesizeFrame(frame, l, r);
    p[0] = static_cast<std::uint8_t>(l);
    p[1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(l) >> 8);
    p[2] = static_cast<std::uint8_t>(r);
    p[3] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(r) >> 8);
    p += 4;
  }
  return DriveStatus::Ok();
}

DriveStatus DemoDisc::PlayAudio(std::int32_t first, std::uint32_t count) {
  if (first < 0 || first + static_cast<std::int64_t>(count) > toc_.leadOut)
    return DriveError::kSectorNotFound;
  return DriveStatus::Ok();
}

}  // namespace disc
