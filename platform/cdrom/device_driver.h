// The CD-ROM device driver: executes DOS device driver request blocks that lie in real-mode
// memory, against one Disc, as common/cdrom_protocol.h lays them out. Supports IOCTL input
// (control codes 6, 7, 10, 11, 14, and this platform's own E0h and E1h), READ LONG and PLAY
// AUDIO; any other command fails with "Unknown command". Every length, count and address it
// reads from a request is checked against real-mode memory before it is used, and the driver
// writes nothing outside the request, its control block and its transfer buffer.
#pragma once

#include <cstdint>
#include <memory>

#include "common/cdrom_protocol.h"
#include "platform/disc/disc.h"
#include "platform/dos/real_memory.h"

namespace cdrom {

// The driver executes requests against a disc of the disc layer.
using disc::Disc;
using disc::DriveError;
using disc::DriveStatus;
using disc::StatusWord;

class DeviceDriver {
 public:
  explicit DeviceDriver(std::unique_ptr<Disc> disc);

  // Executes the request whose header starts at `linear`, and writes its status word. A header
  // that does not lie wholly inside real-mode memory is ignored.
  void Execute(dos::RealMemory& memory, std::uint32_t linear);

  Disc& disc() { return *disc_; }

 private:
  DriveStatus ExecuteIoctlInput(dos::RealMemory& memory, std::span<std::uint8_t> req);
  DriveStatus ExecuteReadLong(dos::RealMemory& memory, std::span<std::uint8_t> req);
  DriveStatus ExecutePlayAudio(std::span<std::uint8_t> req);

  std::unique_ptr<Disc> disc_;
  DriveStatus lastRead_;  // how the last READ LONG ended
};

}  // namespace cdrom
