// The drive model: a forwarding layer over any disc that behaves like an imprecise, faulty or
// slow CD-ROM drive. A real drive does not always start a raw read at the first byte of the
// sector it was asked for; this layer displaces every raw read by a constant and a random number
// of stereo frames, slips whole sectors, fails chosen sectors, garbles chosen sectors (a scratch
// that reads wrong without an error), fails sends intermittently, reads at a chosen speed and logs
// every raw read it executed. Everything random comes from one seed,
// so a description and a sequence of requests always give the same reads.
//
// Displacement: a read of sectors [first, first + count) displaced by e bytes delivers the disc's
// byte stream from byte first x 2352 - e on, count x 2352 bytes (e > 0: the data starts before
// the asked sector). A read whose asked sectors lie outside the disc fails as the disc behind it
// fails them (kSectorNotFound); bytes that only the displacement takes from outside the disc
// come back as zeros.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disc/disc.h"
#include "platform/disc/disc_wrapper.h"
#include "platform/disc/drive_model_cache.h"
#include "platform/disc/stream_reader.h"
#include "platform/result.h"

namespace disc {

// Sectors first..last (inclusive) fail every read that would deliver a byte of them, or with
// failingReads, only each sector's first failingReads reads.
struct SectorFault {
  std::int32_t first;
  std::int32_t last;
  DriveError code;
  std::optional<std::uint32_t> failingReads = std::nullopt;
};

// The C2 error pointers the model's drive gives for garbled bytes: those bytes, none (the drive
// has none to give), or as many other bytes and never the garbled ones.
enum class C2Pointers { kHonest, kNone, kWrong };

// Bytes of C2 pointers for one sector: a bit for each of its 2352 bytes, the first in bit 7.
constexpr std::uint32_t kC2PointerBytes = kRawSectorBytes / 8;

// Sectors first..last (inclusive) come back garbled: every read that delivers bytes of them has
// 1 to 8 of those bytes changed, at places and to values drawn anew for each read.
struct SectorRange {
  std::int32_t first;
  std::int32_t last;
};

// What a description sets out. Shares are in parts per million of reads (or sends).
struct DriveModelSettings {
  std::int32_t offsetBytes = 0;      // offset=: constant displacement, a multiple of 4
  std::uint32_t jitterBytes = 0;     // jitter=: random extra displacement within +-jitterBytes
  std::uint32_t slipPpm = 0;         // slip=: reads displaced by 1 to 3 whole sectors either way
  std::vector<SectorFault> faults;   // error=, in the order given
  std::vector<SectorRange> garbles;  // garble=, in the order given
  std::uint32_t flakyPpm = 0;        // flaky=: sends that fail once before the same one succeeds
  C2Pointers c2 = C2Pointers::kHonest;  // c2=
  std::uint32_t cacheSectors = 0;    // cache=: the sectors the drive's cache keeps
  std::uint32_t speedMilli = 0;      // speed=, in thousandths of 1x; 0: no delay
  std::uint64_t seed = 1;            // seed=
  std::string logPath;               // log=: empty for none
  // logtrack=: the track (0 to 99) the reads belong to; the log is then appended to, not
  // emptied, and each line ends with that number, so that the runs of one rip share one log.
  std::optional<int> logTrack;
  // Which read of the same range a run is (SONDRIFT_READ_PASS, set by a ripper that reads a track
  // again): every pass after the first draws its randomness anew from the seed, so that a
  // re-read's garbled bytes and jitter differ as a scratched disc's do, and each pass is
  // reproducible. Pass 1 is the seed's own sequence.
  std::uint32_t pass = 1;
};

// Parses "key=value,key=value,..." (keys offset, jitter, slip, error, garble, flaky, c2, cache,
// speed, seed, log, logtrack).
// Fails with a one-line reason naming the offending pair when the description is malformed.
platform::Result<DriveModelSettings> ParseDriveModel(std::string_view description);

// The error code of a flaky send.
constexpr DriveError kFlakyError = DriveError::kReadFault;

class DriveModel final : public DiscWrapper {
 public:
  // Fails with a one-line reason when the log cannot be a file of its own: it cannot be created,
  // is not a regular file (a device, a FIFO, a folder), or is one of `keepIntact` (the files the
  // disc is read from). A log that fails later is said once on standard error and dropped.
  static platform::Result<std::unique_ptr<DriveModel>> Create(std::unique_ptr<Disc> disc, DriveModelSettings settings,
                                                    const std::vector<std::string>& keepIntact = {});

  // One raw read request as the model's drive executes it; see the header comment.
  DriveStatus ReadSectors(std::int32_t first, std::uint32_t count,
                          std::span<std::uint8_t> out) override;

  // The displacement in bytes of the latest read request (positive: data from before the asked
  // sector), and the status word it left in the request.
  std::int64_t lastDisplacement() const { return lastDisplacement_; }
  std::uint16_t lastStatus() const { return lastStatus_; }
  // The C2 error pointers of the latest read that succeeded, kC2PointerBytes a sector asked for;
  // empty with c2=none.
  std::span<const std::uint8_t> lastC2Pointers() const { return lastC2_; }
  std::span<const std::uint8_t> LastC2Pointers() const override { return lastC2_; }

 private:
  struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  using LogFile = std::unique_ptr<std::FILE, CloseFile>;

  DriveModel(std::unique_ptr<Disc> disc, DriveModelSettings settings, LogFile log);
  static platform::Result<LogFile> OpenLog(const std::string& path, const std::vector<std::string>& keepIntact,
                                           bool append);

  std::uint64_t NextRandom();
  std::uint64_t Below(std::uint64_t bound);
  std::int64_t DrawDisplacement();
  void Garble(const Placement& at, std::span<std::uint8_t> out);
  DriveStatus TakeSectors(std::int32_t first, std::uint32_t count, std::int64_t displacement,
                          std::span<std::uint8_t> out);
  std::optional<DriveStatus> FailingSector(std::int64_t from, std::int64_t to, std::int64_t& counted);
  void PointAtChanges(const std::vector<std::int64_t>& changed, std::span<std::uint8_t> c2);
  void Log(std::int32_t first, std::uint32_t count, std::int64_t displacement, std::uint16_t status);
  void Wait(std::uint32_t count);

  DriveModelSettings settings_;
  LogFile log_;
  std::uint64_t random_;
  StreamReader reader_;  // the displaced bytes, zeros where only the displacement leaves the disc
  std::optional<std::pair<std::int32_t, std::uint32_t>> flakyPending_;  // a send that failed once
  std::int64_t lastDisplacement_ = 0;
  std::uint16_t lastStatus_ = 0;
  std::vector<std::uint8_t> lastC2_;
  std::vector<std::int64_t> garbled_;  // the out bytes the latest read's Garble changed
  std::map<std::int32_t, std::uint32_t> sectorReads_;  // reads so far of sectors that fail a few
  DriveModelCache cache_;
};

}  // namespace disc
