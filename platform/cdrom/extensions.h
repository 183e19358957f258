// The MS-DOS CD-ROM Extensions: the INT 2Fh services (common/cdrom_protocol.h) that programs
// use to find CD-ROM drives and to hand request blocks to a drive's device driver. This host
// serves one drive.
//   AX=1500h: BX = number of CD-ROM drive letters, CX = drive number of the first (0 = A).
//   AX=1510h: CX = drive number, ES:BX = request header; the driver executes it before the
//             interrupt returns. For a drive not served: carry set, AX = 000Fh (invalid drive),
//             and the request is not touched.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/cdrom/device_driver.h"
#include "platform/dos/dpmi.h"
#include "platform/dos/real_memory.h"

namespace cdrom {

class CdromExtensions {
 public:
  // Serves `driver` as drive number `driveNumber` (0 = A) over `memory`.
  CdromExtensions(dos::RealMemory& memory, std::uint8_t driveNumber,
                  std::unique_ptr<DeviceDriver> driver);

  // The INT 2Fh handler; requests of other multiplex numbers pass through unchanged.
  void HandleInterrupt(RCALLSTRUCT& regs);

  // Installs HandleInterrupt on vector 2Fh of `table`.
  void InstallOn(dos::InterruptTable& table);

  DeviceDriver& driver() { return *driver_; }

 private:
  dos::RealMemory& memory_;
  std::uint8_t driveNumber_;
  std::unique_ptr<DeviceDriver> driver_;
};

}  // namespace cdrom
