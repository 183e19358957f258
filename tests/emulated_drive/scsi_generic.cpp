#include "tests/emulated_drive/scsi_generic.h"

#include <scsi/sg.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tests/emulated_drive/linux_cdrom.h"

namespace emulated_drive {
namespace {

constexpr int kVersionNumber = 30527;  // the version the block layer reports, 3.5.27
constexpr int kMaxCdb = 16;

// SG_IO as the block layer runs it: a header it cannot take is refused before the drive sees the
// command (EINVAL; EIO for a transfer beyond the host's limit); a command that ran reports its
// status, sense and residual count in the header, and the ioctl succeeds.
int ScsiGenericIo(Drive& drive, sg_io_hdr& io) {
  if (io.interface_id != 'S' || io.cmd_len > kMaxCdb || io.cmd_len == 0 || !io.cmdp) return errno = EINVAL, -1;
  if (io.dxfer_len > drive.HostLimitBytes()) return errno = EIO, -1;
  if (io.dxfer_len && io.dxfer_direction != SG_DXFER_TO_DEV && io.dxfer_direction != SG_DXFER_FROM_DEV &&
      io.dxfer_direction != SG_DXFER_TO_FROM_DEV)
    return errno = EINVAL, -1;
  if (io.iovec_count != 0) return errno = EINVAL, -1;  // no scatter lists here
  std::uint8_t cdb[kMaxCdb] = {};
  std::memcpy(cdb, io.cmdp, io.cmd_len);
  Sense sense;
  std::size_t transferred = 0;
  const CommandResult result = RunCommand(drive, cdb, io.dxfer_len ? io.dxferp : nullptr, io.dxfer_len, sense, transferred);
  if (result == CommandResult::kRefused) return errno = EINVAL, -1;
  io.status = io.masked_status = io.msg_status = io.sb_len_wr = 0;
  io.host_status = io.driver_status = 0;
  io.resid = static_cast<int>(io.dxfer_len - std::min<std::size_t>(transferred, io.dxfer_len));
  io.duration = 0;
  io.info = 0;
  if (result == CommandResult::kCheckCondition) {
    io.status = 0x02;
    io.masked_status = 0x01;
    io.driver_status = 0x08;  // DRIVER_SENSE
    io.info = SG_INFO_CHECK;
    io.resid = static_cast<int>(io.dxfer_len);
    std::uint8_t bytes[18];
    FixedSense(sense, bytes);
    if (io.sbp) {
      io.sb_len_wr = static_cast<unsigned char>(std::min<unsigned>(io.mx_sb_len, sizeof bytes));
      std::memcpy(io.sbp, bytes, io.sb_len_wr);
    }
  }
  return 0;
}

int PutInt(void* arg, int value) {
  if (!arg) return errno = EFAULT, -1;
  std::memcpy(arg, &value, sizeof value);
  return 0;
}

int GetInt(const void* arg, int& value) {
  if (!arg) return errno = EFAULT, -1;
  std::memcpy(&value, arg, sizeof value);
  return 0;
}

}  // namespace

std::optional<int> AnswerScsiGeneric(Drive& drive, unsigned long request, void* arg) {
  Drive::ScsiGenericState& state = drive.ScsiGeneric();
  const int limit = static_cast<int>(drive.HostLimitBytes());
  int value = 0;
  switch (request) {
    case SG_IO:
      if (!arg) return errno = EFAULT, -1;
      return ScsiGenericIo(drive, *static_cast<sg_io_hdr*>(arg));
    case SG_GET_VERSION_NUM:
      return PutInt(arg, kVersionNumber);
    case SG_SET_TIMEOUT:
      if (GetInt(arg, value) < 0) return -1;
      state.timeout = value;
      return 0;
    case SG_GET_TIMEOUT:  // the timeout is the ioctl's result
      return state.timeout;
    case SG_SET_RESERVED_SIZE:
      if (GetInt(arg, value) < 0) return -1;
      if (value < 0) return errno = EINVAL, -1;
      state.reservedSize = std::min(value, limit);
      return 0;
    case SG_GET_RESERVED_SIZE:
      return PutInt(arg, std::min(state.reservedSize, limit));
    case SG_EMULATED_HOST:
      return PutInt(arg, 1);
    default:
      return std::nullopt;
  }
}

}  // namespace emulated_drive
