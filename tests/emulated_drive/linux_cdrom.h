// The Linux CD-ROM ioctls (<linux/cdrom.h>, SG_IO) on the emulated drive, answered as the kernel's
// cdrom and sr drivers answer them: packet commands go to the drive, CHECK CONDITION becomes EIO
// with the sense data copied out (SG_IO reports it in its header instead), a medium that is not
// present becomes ENOMEDIUM, a transfer the host refuses EINVAL.
#pragma once

namespace emulated_drive {

class Drive;

// The ioctl's result; -1 with errno set on failure.
int CdromIoctl(Drive& drive, unsigned long request, void* arg);

}  // namespace emulated_drive
