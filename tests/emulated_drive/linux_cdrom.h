// The Linux CD-ROM ioctls (<linux/cdrom.h>, SG_IO) on the emulated drive, answered as the kernel's
// cdrom and sr drivers answer them: packet commands go to the drive, CHECK CONDITION becomes EIO
// with the sense data copied out (SG_IO reports it in its header instead), a medium that is not
// present becomes ENOMEDIUM, a transfer the host refuses EINVAL.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tests/emulated_drive/drive.h"

namespace emulated_drive {

// The ioctl's result; -1 with errno set on failure.
int CdromIoctl(Drive& drive, unsigned long request, void* arg);

// One command to the drive, logged: its 12 (or fewer, zero-padded) CDB bytes and the host's buffer.
CommandResult RunCommand(Drive& drive, const std::uint8_t* cdb, void* buffer, unsigned length, Sense& sense,
                         std::size_t& transferred);

// Fixed-format sense data of 18 bytes, as the kernel hands it on.
void FixedSense(const Sense& s, std::uint8_t (&out)[18]);

}  // namespace emulated_drive
