// The drive's cache, measured on a witness: a sector whose reads from the disc differ each time.
// Read again, it gives the bytes of the read before while the cache still holds it and new ones
// once the cache has let it go; the fewest other sectors read between that make it go is the
// cache's size in sectors, found by doubling and then halving the distance.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "ripper/drive_probe.h"
#include "ripper/drive_probe_reads.h"

namespace probe {
namespace {

// A trial's outcome: the witness held in the cache, gone from it, a read failed, or the cache
// holding it through a walk round the whole stretch.
enum class Trial { kHeld, kGone, kFailed, kStuck };

class Witness {
 public:
  Witness(disc::Disc& disc, std::int32_t sector, Walk& others) : disc_(disc), sector_(sector), others_(others) {}

  // Reads the witness after `k` others, its latest read one from the disc: held when the bytes
  // are those of that read.
  Trial After(std::uint64_t k) {
    if (!fresh_) {
      if (const Trial made = Freshen(); made != Trial::kGone) return made;
    }
    if (!others_.Read(k)) return Trial::kFailed;
    const std::optional<bool> changed = ReadAgain();
    if (!changed) return Trial::kFailed;
    fresh_ = *changed;
    return *changed ? Trial::kGone : Trial::kHeld;
  }
  // Reads the witness after more and more others until a read comes from the disc (gone); stuck
  // when a walk round the whole stretch twice leaves the cache holding it.
  Trial Freshen() {
    std::uint64_t walked = 0;
    for (std::uint64_t step = 1;; step *= 2) {
      const std::optional<bool> changed = ReadAgain();
      if (!changed) return Trial::kFailed;
      if (*changed) {
        fresh_ = true;
        return Trial::kGone;
      }
      if (walked > 2 * std::uint64_t{others_.Length()}) return Trial::kStuck;
      if (!others_.Read(step)) return Trial::kFailed;
      walked += step;
    }
  }

 private:
  // Reads the witness: whether its bytes differ from those of its read before (not for the first
  // read, which may come from the cache); none on failure.
  std::optional<bool> ReadAgain() {
    ReadOutcome read = ReadRun(disc_, sector_, 1);
    if (!read.status.ok()) return std::nullopt;
    const bool changed = !last_.empty() && read.delivered.bytes != last_;
    last_ = std::move(read.delivered.bytes);
    return changed;
  }

  disc::Disc& disc_;
  std::int32_t sector_;
  Walk& others_;
  std::vector<std::uint8_t> last_;
  bool fresh_ = false;
};

std::string Sectors(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " sector" : " sectors"); }
std::string KiB(std::uint64_t sectors) { return std::to_string(sectors * disc::kRawSectorBytes / 1024) + " KiB"; }

Finding Failed(std::int32_t witness) {
  return {"cache", "not measured", "a read of sector " + std::to_string(witness) + " or of others failed", Sureness::kUnsure};
}

}  // namespace

Finding CacheFinding(disc::Disc& disc, Area area, const Comparison& comparison, const Clock& clock) {
  if (comparison.readFailed) return {"cache", "not measured", "the compared sectors did not read", Sureness::kUnsure};
  if (comparison.varying.empty()) return TimedCacheFinding(disc, area, comparison, clock);
  const std::int32_t witness = comparison.varying.front();
  Walk others(disc, comparison.end, area.end, comparison.walkNext);
  Witness reads(disc, witness, others);
  const std::string again = "sector " + std::to_string(witness) + ", whose reads vary, read again ";
  // Held through a walk round every other sector: the cache holds more than the disc can show.
  const auto bound = [&](std::uint64_t held) {
    return Finding{"cache", "at least " + Sectors(held + 1),
                   again + "after " + Sectors(held) + " more gives the bytes of the read before, and the disc has no more to read between",
                   Sureness::kLikely};
  };
  const Trial first = reads.After(0);
  if (first == Trial::kFailed) return Failed(witness);
  if (first == Trial::kStuck) return bound(others.Length());
  if (first == Trial::kGone) return {"cache", "none", again + "at once gives new bytes: every read reaches the disc", Sureness::kSure};
  std::uint64_t held = 0, gone = 0;  // the most others known to leave it cached, the fewest known to evict it
  for (std::uint64_t k = 1; gone == 0; k *= 2) {
    const Trial t = k > others.Length() ? Trial::kStuck : reads.After(k);
    if (t == Trial::kFailed) return Failed(witness);
    if (t == Trial::kStuck) return bound(k > others.Length() ? held : others.Length());
    (t == Trial::kHeld ? held : gone) = k;
  }
  while (gone - held > 1) {
    const std::uint64_t k = held + (gone - held) / 2;
    const Trial t = reads.After(k);
    if (t == Trial::kFailed || t == Trial::kStuck) return Failed(witness);
    (t == Trial::kHeld ? held : gone) = k;
  }
  return {"cache", Sectors(gone) + ", " + KiB(gone),
          again + "after " + Sectors(held) + " more gives the bytes of the read before, after " + std::to_string(gone) +
              " new ones",
          Sureness::kSure};
}

namespace {

constexpr int kTimedRounds = 5;
// A read from the disc waits for the sector to come round: a turn of the disc takes 6 ms even at
// 10000 turns a minute. A re-read answered well within that came from memory.
constexpr std::uint64_t kFromMemoryNs = 1'500'000;

std::uint64_t Median(std::vector<std::uint64_t> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::string Milliseconds(std::uint64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f ms", static_cast<double>(ns) / 1e6);
  return text;
}

}  // namespace

Finding TimedCacheFinding(disc::Disc& disc, Area area, const Comparison& comparison, const Clock& clock) {
  const std::int32_t sector = comparison.first;
  Walk others(disc, comparison.end, area.end, comparison.walkNext);
  std::vector<std::uint64_t> far, again;
  for (int round = 0; round < kTimedRounds; ++round) {
    if (!others.Read(std::min<std::uint32_t>(kMostCacheSectors, others.Length()))) return Failed(sector);
    const std::uint64_t t0 = clock();
    const bool read = ReadRun(disc, sector, 1).status.ok();
    const std::uint64_t t1 = clock();
    const bool reread = ReadRun(disc, sector, 1).status.ok();
    const std::uint64_t t2 = clock();
    if (!read || !reread) return Failed(sector);
    far.push_back(t1 - t0);
    again.push_back(t2 - t1);
  }
  const std::uint64_t a = Median(again), f = Median(far);
  const std::string how = "timed: sector " + std::to_string(sector) + " read again at once took " + Milliseconds(a) +
                          ", after other sectors " + Milliseconds(f) + " (medians of " + std::to_string(kTimedRounds) +
                          "); timing alone, which load on the machine can mislead";
  if (a < kFromMemoryNs && 4 * a < f) return {"cache", "likely", how, Sureness::kUnsure};
  return {"cache", "none seen", how, Sureness::kUnsure};
}

}  // namespace probe
