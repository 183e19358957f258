/*
 * Turns a plan of tracks into the bytes of a disc image and the cue sheet that describes it.
 * LayoutOf adds up the lengths into sector positions, which both the audio and the sheet are built
 * from, so the two agree. FillSectors makes any range of sectors from the plan alone, and the
 * image writer and the byte helpers both go through it, so what a test expects and what is on disk
 * come from the same code. Plans are checked only where a sheet or an image is made.
 */
#include "tests/test_disc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/disc/music.h"

namespace test_disc {
namespace {

constexpr std::int64_t kFramesPerSector = kSectorBytes / 4;
constexpr std::int64_t kBeatFrames = 11025;      // a quarter second
constexpr std::int64_t kBarFrames = 4 * kBeatFrames;
// Rounded down to 1521, so the envelope starts a beat at 11025 * 1521 = 16769025, just under 2^24,
// and is still 1521 on the beat's last frame.
constexpr std::int64_t kEnvelopeStep = (1 << 24) / kBeatFrames;

// The demo disc's scale, hash and wave, in music of another kind.
using disc::music::kScale;
using disc::music::Mix;
using disc::music::Wave;

std::uint32_t Noise(std::uint64_t key) {
  // The upper half is multiplied before it is folded in, so frame numbers beyond 32 bits still
  // change the result.
  std::uint32_t x = static_cast<std::uint32_t>(key) ^ static_cast<std::uint32_t>(key >> 32) * 0x9E3779B9u;
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

inline void PutSample(std::uint8_t* p, std::int32_t v) {
  // Loud passages saturate here; without the clamp the two bytes kept would wrap to the opposite
  // sign.
  v = std::clamp(v, -32768, 32767);
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> 8);
}

// Frames [begin, end) of the seeded music into p, 4 bytes a frame. Every value depends only on
// the frame number and the seed, so any stretch can be made on its own.
void Synthesize(std::uint64_t seed, std::int64_t begin, std::int64_t end, std::uint8_t* p) {
  const std::uint32_t noiseSeed = static_cast<std::uint32_t>(Mix(seed ^ 0x5eed));
  for (std::int64_t f = begin; f < end;) {
    const std::int64_t beat = f / kBeatFrames;
    // Work goes beat by beat, since pitch and loudness hold for a whole beat; the first and last
    // runs may be partial.
    const std::int64_t runEnd = std::min(end, (beat + 1) * kBeatFrames);
    const std::uint32_t sinceBeat = static_cast<std::uint32_t>(f - beat * kBeatFrames);
    const std::uint64_t h = Mix(seed * 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(beat));
    const std::uint32_t melodyStep = kScale[h % kScale.size()];
    // The mask 95 leaves bit 5 out, so loudness lies in 160..191 or 224..255.
    const std::int64_t loudness = 160 + static_cast<std::int64_t>(h >> 40 & 95);  // of 256
    const std::int64_t bar = beat / 4;
    // One of the scale's first five steps, halved to sound an octave lower, and held for a bar of
    // four beats.
    const std::uint32_t bassStep = kScale[Mix(seed ^ static_cast<std::uint64_t>(bar) << 20) % 5] / 2;

    // Unsigned wraparound is intended: the product equals adding the step once per frame, so a run
    // that starts in mid-beat continues the same wave. The bass phase counts from the start of its
    // bar instead.
    std::uint32_t melodyPhase = melodyStep * sinceBeat;
    std::uint32_t bassPhase = bassStep * static_cast<std::uint32_t>(f - bar * kBarFrames);
    std::int64_t envelope = (kBeatFrames - sinceBeat) * kEnvelopeStep;
    for (; f < runEnd; ++f, p += 4) {
      const std::int32_t melody =
          static_cast<std::int32_t>(Wave(melodyPhase) * envelope * loudness >> 32);
      const std::int32_t bass = Wave(bassPhase) / 3;
      const std::int32_t noise = static_cast<std::int32_t>(Noise(static_cast<std::uint64_t>(f) ^ noiseSeed) & 0x3FF) - 0x200;
      PutSample(p, melody * 3 / 4 + bass + noise);
      PutSample(p + 2, melody / 2 + bass - noise / 2);
      melodyPhase += melodyStep;
      bassPhase += bassStep;
      envelope -= kEnvelopeStep;
    }
  }
}

void Validate(const DiscPlan& plan) {
  // CueSheet looks at the tracks from the second one on, so it relies on there being at least one.
  if (plan.tracks.empty() || plan.tracks.size() > 99)
    throw std::invalid_argument("a test disc has 1 to 99 tracks");
  for (const Track& t : plan.tracks)
    if (t.sectors < 0 || t.pregap < 0) throw std::invalid_argument("track lengths are not negative");
  if (!plan.catalog.empty() &&
      (plan.catalog.size() != 13 ||
       !std::all_of(plan.catalog.begin(), plan.catalog.end(), [](char c) { return c >= '0' && c <= '9'; })))
    throw std::invalid_argument("a catalog number is 13 digits");
}

}  // namespace

Layout LayoutOf(const DiscPlan& plan) {
  Layout layout;
  std::int32_t at = 0;
  for (const Track& t : plan.tracks) {
    // With no pregap both starts are the same. Tracks of 600, 450 (pregap 75) and 525 sectors give
    // pregap starts 0, 600, 1125, track starts 0, 675, 1125 and lead-out 1650.
    layout.pregapStarts.push_back(at);
    at += t.pregap;
    layout.trackStarts.push_back(at);
    at += t.sectors;
  }
  layout.leadOut = at;
  return layout;
}

void FillSectors(const DiscPlan& plan, std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) {
  // Dividing the size avoids count * kSectorBytes, which could wrap in 32 bits.
  if (out.size() / kSectorBytes < count) throw std::invalid_argument("FillSectors: out is too small");
  const std::int64_t begin = first, end = begin + count;
  const std::int64_t leadOut = LayoutOf(plan).leadOut;
  // Clearing everything first is what makes sectors before 0 or from the lead-out on silent; only
  // the part on the disc is filled below. For first -2 and count 5, audio begins 2 sectors into
  // out.
  std::memset(out.data(), 0, static_cast<std::size_t>(count) * kSectorBytes);
  const std::int64_t from = std::max<std::int64_t>(begin, 0), to = std::min(end, leadOut);
  if (from < to && plan.ramp) {
    std::uint8_t* at = out.data() + (from - begin) * kSectorBytes;
    for (std::int64_t frame = from * kFramesPerSector; frame < to * kFramesPerSector; ++frame, at += 4) {
      // A ramp disc stores each frame's own number, low byte first, so a misplaced frame tells
      // where it came from: frame 70000 is 70 11 01 00 in hex.
      const auto i = static_cast<std::uint32_t>(frame);
      at[0] = static_cast<std::uint8_t>(i), at[1] = static_cast<std::uint8_t>(i >> 8);
      at[2] = static_cast<std::uint8_t>(i >> 16), at[3] = static_cast<std::uint8_t>(i >> 24);
    }
  } else if (from < to) {
    Synthesize(plan.seed, from * kFramesPerSector, to * kFramesPerSector,
               out.data() + (from - begin) * kSectorBytes);
  }
  // Silences come last because they overwrite the audio; each is cut to the requested range, and
  // overlapping ones do no harm.
  for (const SilentRange& s : plan.silences) {
    const std::int64_t a = std::max<std::int64_t>(begin, s.first);
    const std::int64_t b = std::min<std::int64_t>(end, static_cast<std::int64_t>(s.first) + s.count);
    if (a < b) std::memset(out.data() + (a - begin) * kSectorBytes, 0, static_cast<std::size_t>(b - a) * kSectorBytes);
  }
}

std::string Msf(std::int32_t sectors) {
  char buf[32];
  // 75 sectors make a second and 4500 a minute: 4637 gives 01:01:62. Times count from the start of
  // the BIN, with no 150-sector lead added.
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", sectors / 4500, sectors / 75 % 60, sectors % 75);
  return buf;
}

std::vector<std::uint8_t> SectorBytes(const DiscPlan& plan, std::int32_t first, std::uint32_t count) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * kSectorBytes);
  if (count > 0) FillSectors(plan, first, count, bytes);
  return bytes;
}

std::vector<std::uint8_t> StreamBytes(const DiscPlan& plan, std::int64_t from, std::size_t bytes) {
  constexpr std::int64_t kSector = kSectorBytes;
  // Rounds down for negative offsets too, where plain division would round towards zero and make
  // skip negative. From -1 with 2 bytes, first is -1, two sectors are made and skip is 2351: one
  // byte of silence, then the disc's first byte.
  const std::int64_t first = from >= 0 ? from / kSector : -((-from + kSector - 1) / kSector);
  const auto sectors =
      static_cast<std::uint32_t>((from + static_cast<std::int64_t>(bytes) - first * kSector + kSector - 1) / kSector);
  const std::vector<std::uint8_t> raw = SectorBytes(plan, static_cast<std::int32_t>(first), sectors);
  const auto skip = static_cast<std::ptrdiff_t>(from - first * kSector);
  return {raw.begin() + skip, raw.begin() + skip + static_cast<std::ptrdiff_t>(bytes)};
}

std::string CueSheet(const DiscPlan& plan, const std::string& binName) {
  Validate(plan);
  const Layout layout = LayoutOf(plan);
  std::string cue;
  if (!plan.catalog.empty()) cue += "CATALOG " + plan.catalog + "\n";
  cue += "FILE \"" + binName + "\" BINARY\n";
  // The first track's newSession is not looked at, as it opens session 1 anyway. Session remarks
  // appear only when a later track starts one.
  const bool sessions = std::any_of(plan.tracks.begin() + 1, plan.tracks.end(), [](const Track& t) { return t.newSession; });
  int session = 0;
  for (std::size_t i = 0; i < plan.tracks.size(); ++i) {
    char line[64];
    if (sessions && (i == 0 || plan.tracks[i].newSession)) {
      std::snprintf(line, sizeof line, "REM SESSION %02d\n", ++session);
      cue += line;
    }
    // Only the sheet tells data tracks from audio; FillSectors gives both the same kind of bytes.
    std::snprintf(line, sizeof line, "  TRACK %02zu %s\n", i + 1, plan.tracks[i].data ? "MODE1/2352" : "AUDIO");
    cue += line;
    if (plan.tracks[i].pregap > 0) cue += "    INDEX 00 " + Msf(layout.pregapStarts[i]) + "\n";
    cue += "    INDEX 01 " + Msf(layout.trackStarts[i]) + "\n";
  }
  return cue;
}

void WriteImage(const DiscPlan& plan, const std::string& cuePath, const std::string& binName) {
  // Checked before a file is opened, so a refused plan leaves existing files untouched.
  Validate(plan);
  namespace fs = std::filesystem;
  const std::string bin = binName.empty() ? fs::path(cuePath).filename().replace_extension(".bin").string() : binName;
  const std::string binPath = (fs::path(cuePath).parent_path() / bin).string();

  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  auto open = [](const std::string& path) {
    std::unique_ptr<std::FILE, Closer> f(std::fopen(path.c_str(), "wb"));
    if (!f) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    return f;
  };
  auto finish = [](std::unique_ptr<std::FILE, Closer> f, const std::string& path) {
    // Buffered bytes may fail to reach the disk only at closing, so the result is checked here.
    // Closer ignores it and serves the paths where an exception is already on its way; release()
    // keeps it from closing the file twice.
    if (std::fclose(f.release()) != 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  };

  {
    auto f = open(binPath);
    constexpr std::uint32_t kBlock = 1024;
    std::vector<std::uint8_t> buf(kBlock * kSectorBytes);
    const std::int32_t leadOut = LayoutOf(plan).leadOut;
    // Blocks of 1024 sectors keep memory at about 2.4 MB whatever the disc's length; the last
    // block may be shorter, and a disc of no sectors leaves an empty BIN.
    for (std::int32_t s = 0; s < leadOut; s += kBlock) {
      const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::int32_t>(kBlock, leadOut - s));
      FillSectors(plan, s, n, buf);
      if (std::fwrite(buf.data(), kSectorBytes, n, f.get()) != n)
        throw std::runtime_error("cannot write " + binPath + ": " + std::strerror(errno));
    }
    finish(std::move(f), binPath);
  }
  const std::string cue = CueSheet(plan, bin);
  auto f = open(cuePath);
  if (std::fwrite(cue.data(), 1, cue.size(), f.get()) != cue.size())
    throw std::runtime_error("cannot write " + cuePath + ": " + std::strerror(errno));
  finish(std::move(f), cuePath);
}

}  // namespace test_disc
