// What a test sets on the emulated drive, from the EMULATED_DRIVE environment variable:
// key=value pairs (and bare flags) separated by commas.
//
//   image=PATH       the CUE/BIN disc in the drive
//   node=PATH        the device node the drive answers at (default /dev/sr0); another node is
//                    another drive: a disc first put in there is no media change
//   nodisc           the tray is closed and empty
//   tray=open        the tray is open (no disc can be read)
//   nochangecheck    the drive cannot report media changes to the kernel: its media-changed
//                    ioctl fails (ENOSYS), a changed disc shows only as a unit attention
//   max=N            a READ CD may ask for at most N sectors (a USB bridge's limit); more fails
//                    as the kernel fails it, EINVAL before the command reaches the drive (EIO
//                    through SG_IO); the host's transfer limit is then N x 2352 bytes
//   error=F[-L][:N]  sectors F..L fail their first N reads with a medium error (sense 3/11/00),
//                    then read; without :N they never read; repeats
//   garble=F[-L]     reads touching sectors F..L succeed with 1 to 8 of each such sector's bytes
//                    changed, differently on each read and in each process (a scratch the drive
//                    does not notice); repeats
//   c2=honest|none|wrong  the C2 error pointers READ CD gives: the garbled bytes (default); none
//                    (the drive refuses a READ CD asking for them, as a drive without them does);
//                    as many other bytes, never the garbled ones
//   jitter=S         each READ CD is displaced by a whole number of stereo samples drawn within
//                    plus or minus S (uniformly, from the seed)
//   slip=P           P parts per million of READ CD commands are displaced by 1 to 3 whole sectors
//                    either way (from the seed), on top of the jitter
//   cache=N          the drive keeps the last N sectors it read from the disc: a READ CD of any of
//                    them returns what it returned then (garbled bytes and failures included)
//                    without reading the disc again
//   seed=N           the seed of the jitter and slips (default 1)
//   delay=MS         every READ CD takes MS milliseconds longer (a slow drive)
//   offset=SAMPLES   the drive's read offset in stereo samples, as AccurateRip lists it for a
//                    drive model (the number SONDRIFT_READ_OFFSET corrects it with): READ CD of
//                    sector s returns the stream from sample s x 588 - SAMPLES (zeros beyond the
//                    disc)
//   swap=PATH        after swap_after=N READ CD commands (default 0) the disc is another CUE/BIN
//                    image: someone changed the disc during a run
//   log=FILE         one line per command and ioctl the drive received, appended
//
// The variable is read again whenever its value changes, so a test in the same process changes
// the disc (image=), opens the tray or empties it by setting it anew; the drive then reports a
// media change once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace emulated_drive {

// Sectors first..last fail their first `reads` reads (every read when it is absent).
struct ErrorRange {
  std::int32_t first;
  std::int32_t last;
  std::optional<std::uint32_t> reads;
};

enum class C2Pointers { kHonest, kNone, kWrong };

struct Knobs {
  std::string image;
  std::string node = "/dev/sr0";
  bool noDisc = false;
  bool trayOpen = false;
  bool noChangeCheck = false;
  std::uint32_t maxSectors = 0;  // 0: no limit
  std::vector<ErrorRange> errors;
  std::vector<std::pair<std::int32_t, std::int32_t>> garbles;
  C2Pointers c2 = C2Pointers::kHonest;
  std::uint32_t jitterSamples = 0;
  std::uint32_t slipPpm = 0;
  std::uint32_t cacheSectors = 0;
  std::uint64_t seed = 1;
  int delayMs = 0;
  int offsetSamples = 0;
  std::string swap;
  std::uint32_t swapAfter = 0;
  std::string log;
};

// The knobs, or a reason for an unknown key or a malformed value.
platform::Result<Knobs> ParseKnobs(const std::string& text);

}  // namespace emulated_drive
