// The CD-ROM device driver: executes DOS device driver request blocks that lie in real-mode
// memory, against one Disc. Supports IOCTL input (control block codes 6, 7, 10, 11, 14, and this
// driver's own E0h, below), READ LONG and PLAY AUDIO; any other command fails with "Unknown
// command".
//
// IOCTL input E0h, failed sector (6 bytes): byte 1 is 1 when the last READ LONG failed and the
// drive named the sector that failed (as its sense data do), else 0; bytes 2-5 hold that sector,
// High Sierra, a signed 32-bit little-endian number (0 when byte 1 is 0). Every length, count and
// address it reads from a request is checked against real-mode memory before it is used, and the
// driver writes nothing outside the request, its control block and its transfer buffer.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/disc/disc.h"
#include "platform/dos/real_memory.h"

namespace cdrom {

// The driver executes requests against a disc of the disc layer.
using disc::Disc;
using disc::DriveError;
using disc::DriveStatus;

// Request header layout and command codes of the published DOS device driver interface.
namespace request {
constexpr std::uint32_t kLength = 0x00;
constexpr std::uint32_t kSubunit = 0x01;
constexpr std::uint32_t kCommand = 0x02;
constexpr std::uint32_t kStatus = 0x03;
constexpr std::uint32_t kHeaderBytes = 0x0D;

constexpr std::uint8_t kIoctlInput = 3;
constexpr std::uint8_t kReadLong = 128;
constexpr std::uint8_t kPlayAudio = 132;

constexpr std::uint16_t kStatusError = disc::kStatusError;
constexpr std::uint16_t kStatusBusy = 0x0200;
constexpr std::uint16_t kStatusDone = disc::kStatusDone;
}  // namespace request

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
