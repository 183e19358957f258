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
//   error=F[-L]      reads touching sectors F..L fail with a medium error (sense 3/11/00); repeats
//   garble=F[-L]     reads touching sectors F..L succeed with 1 to 8 of those sectors' bytes
//                    changed, differently on each read (a scratch the drive does not notice); repeats
//   seed=N           the seed of the garbled bytes (default 1)
//   delay=MS         every READ CD takes MS milliseconds longer (a slow drive)
//   offset=SAMPLES   the drive's read offset in stereo samples: READ CD of sector s returns the
//                    stream from sample s x 588 + SAMPLES (zeros beyond the disc)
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

struct Knobs {
  std::string image;
  std::string node = "/dev/sr0";
  bool noDisc = false;
  bool trayOpen = false;
  bool noChangeCheck = false;
  std::uint32_t maxSectors = 0;  // 0: no limit
  std::vector<std::pair<std::int32_t, std::int32_t>> errors;
  std::vector<std::pair<std::int32_t, std::int32_t>> garbles;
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
