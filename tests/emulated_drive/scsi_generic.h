// The SCSI generic ioctls a Linux sr device answers (the block layer's, not the sg driver's):
// the interface version, the command timeout, the reserved buffer size clamped to the host's
// transfer limit, whether the host is emulated, and SG_IO, taken as the kernel takes its header.
#pragma once

#include <optional>

#include "tests/emulated_drive/drive.h"

namespace emulated_drive {

// The ioctl's result (-1 with errno set on failure); nullopt for another request.
std::optional<int> AnswerScsiGeneric(Drive& drive, unsigned long request, void* arg);

}  // namespace emulated_drive
