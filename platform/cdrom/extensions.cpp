/*
 * Dispatches on AX alone: one function number is answered from the stored drive number, the other
 * passes the caller's request block to the owned driver, and any other value leaves the registers
 * as they were.
 */
#include "platform/cdrom/extensions.h"

#include "common/cdrom_protocol.h"

namespace cdrom {
namespace {
constexpr std::uint16_t kCarryFlag = 0x0001;

// Keeps the upper half: 0x12345678 set to 1 becomes 0x12340001.
void SetLowWord(std::uint32_t& reg, std::uint16_t value) { reg = (reg & 0xFFFF0000u) | value; }
}  // namespace

CdromExtensions::CdromExtensions(dos::RealMemory& memory, std::uint8_t driveNumber,
                                 std::unique_ptr<DeviceDriver> driver)
    : memory_(memory), driveNumber_(driveNumber), driver_(std::move(driver)) {}

void CdromExtensions::HandleInterrupt(RCALLSTRUCT& regs) {
  const std::uint16_t ax = static_cast<std::uint16_t>(regs.dwEAX);
  if (ax == cdrom_protocol::kInstallationCheck) {
    SetLowWord(regs.dwEBX, 1);
    SetLowWord(regs.dwECX, driveNumber_);
    return;
  }
  if (ax == cdrom_protocol::kSendDeviceRequest) {
    if (static_cast<std::uint16_t>(regs.dwECX) != driveNumber_) {
      regs.wFlags |= kCarryFlag;
      SetLowWord(regs.dwEAX, cdrom_protocol::kInvalidDrive);
      return;
    }
    // The driver never sees the registers, so its errors appear in the request's status word, not
    // in carry.
    regs.wFlags &= static_cast<std::uint16_t>(~kCarryFlag);
    driver_->Execute(memory_, dos::Linear(regs.wES, static_cast<std::uint16_t>(regs.dwEBX)));
  }
}

void CdromExtensions::InstallOn(dos::InterruptTable& table) {
  // The handler captures `this`, so this object must stay in place while the table can call it.
  table.Install(cdrom_protocol::kMultiplexInterrupt, [this](RCALLSTRUCT& regs) { HandleInterrupt(regs); });
}

}  // namespace cdrom
