// The device requests KELP sends to the CD-ROM driver, each built byte for byte in conventional
// memory, sent, read out and released: the request block first, then its control block.
#include "library/device/requests.h"

#include <cstring>

#include "library/device/transport.h"
#include "library/kelp.h"
#include "platform/win16/kernel.h"

namespace {

constexpr BYTE CMD_IOCTL_INPUT = 3;
constexpr BYTE CMD_READ_LONG = 128;
constexpr BYTE CMD_PLAY_AUDIO = 132;

constexpr BYTE IOCTL_REQUEST_LENGTH = 26;
constexpr BYTE PLAY_REQUEST_LENGTH = 22;

constexpr BYTE CB_DEVICE_STATUS = 6;
constexpr BYTE CB_SECTOR_SIZE = 7;
constexpr BYTE CB_DISC_INFO = 10;
constexpr BYTE CB_TRACK_INFO = 11;
constexpr BYTE CB_UPC_CODE = 14;
constexpr BYTE CB_FAILED_SECTOR = 0xE0;  // this platform's driver: where the last read failed
constexpr BYTE CB_SESSION_LEAD_OUT = 0xE1;  // this platform's driver: the lead-out of a sector's session

// A request block in conventional memory, released when it goes out of scope.
class DosRequest {
 public:
  explicit DosRequest(DWORD dwBytes) : dwBlock_(GlobalDosAlloc(dwBytes)) {}
  ~DosRequest() {
    if (dwBlock_ != 0) GlobalDosFree(LOWORD(dwBlock_));
  }
  DosRequest(const DosRequest&) = delete;
  DosRequest& operator=(const DosRequest&) = delete;

  bool Valid() const { return dwBlock_ != 0; }
  DWORD Block() const { return dwBlock_; }
  WORD Segment() const { return HIWORD(dwBlock_); }
  BYTE* Bytes() const { return static_cast<BYTE*>(MAKELP(LOWORD(dwBlock_), 0)); }
  void Release() {
    if (dwBlock_ != 0) GlobalDosFree(LOWORD(dwBlock_));
    dwBlock_ = 0;
  }

 private:
  DWORD dwBlock_;
};

void WriteHeader(BYTE* lpReq, BYTE nLength, BYTE nCommand) {
  lpReq[REQ_LENGTH] = nLength;
  lpReq[REQ_SUBUNIT] = 0;
  lpReq[REQ_COMMAND] = nCommand;
  PutWord(lpReq + REQ_STATUS, 0);
}

// An IOCTL input request with its control block. The control block is filled by the caller
// before Send and read after it; the request block is released before the control block.
class IoctlInput {
 public:
  explicit IoctlInput(BYTE nControlBytes)
      : request_(IOCTL_REQUEST_LENGTH), control_(nControlBytes), nControlBytes_(nControlBytes) {}
  ~IoctlInput() { request_.Release(); }

  bool Valid() const { return request_.Valid() && control_.Valid(); }
  BYTE* Control() const { return control_.Bytes(); }
  BYTE* Request() const { return request_.Bytes(); }

  WORD Send(BYTE cDrive) {
    BYTE* lpReq = request_.Bytes();
    WriteHeader(lpReq, IOCTL_REQUEST_LENGTH, CMD_IOCTL_INPUT);
    lpReq[0x0D] = 0;                                // media descriptor
    PutDword(lpReq + 0x0E, MAKELONG(0, control_.Segment()));  // transfer address
    PutWord(lpReq + 0x12, nControlBytes_);          // bytes to transfer
    PutWord(lpReq + 0x14, 0);                       // starting sector
    PutDword(lpReq + 0x16, 0);                      // volume identifier
    return SendDeviceRequest(cDrive, request_.Block());
  }

 private:
  DosRequest request_;
  DosRequest control_;
  BYTE nControlBytes_;
};

}  // namespace

extern "C" std::int16_t GETDISKINFO(std::uint8_t cDrive, std::uint8_t* pFirstTrack,
                                    std::uint8_t* pLastTrack, std::uint32_t* pLeadOut) {
  IoctlInput ioctl(7);
  if (!ioctl.Valid()) return static_cast<std::int16_t>(STATUS_NO_REQUEST_BLOCK);
  std::memset(ioctl.Request() + REQ_RESERVED, 0, 8);
  BYTE* lpCb = ioctl.Control();
  lpCb[0] = CB_DISC_INFO;
  std::memset(lpCb + 1, 0, 6);
  const WORD wStatus = ioctl.Send(cDrive);
  *pFirstTrack = lpCb[1];
  *pLastTrack = lpCb[2];
  *pLeadOut = GetDword(lpCb + 3);
  return static_cast<std::int16_t>(wStatus);
}

extern "C" std::int16_t GETTRACKINFO(std::uint8_t cDrive, std::uint8_t nTrack,
                                     std::uint32_t* pStart, std::uint8_t* pControl) {
  IoctlInput ioctl(7);
  if (!ioctl.Valid()) return static_cast<std::int16_t>(STATUS_NO_REQUEST_BLOCK);
  BYTE* lpCb = ioctl.Control();
  lpCb[0] = CB_TRACK_INFO;
  lpCb[1] = nTrack;
  std::memset(lpCb + 2, 0, 5);
  const WORD wStatus = ioctl.Send(cDrive);
  *pStart = GetDword(lpCb + 2);
  *pControl = lpCb[6];
  return static_cast<std::int16_t>(wStatus);
}

extern "C" std::int16_t READUPC(std::uint8_t cDrive, char* lpszUpc) {
  std::memset(lpszUpc, '0', 13);
  lpszUpc[13] = '\0';
  IoctlInput ioctl(11);
  if (!ioctl.Valid()) return 0x0100;
  BYTE* lpCb = ioctl.Control();
  lpCb[0] = CB_UPC_CODE;
  std::memset(lpCb + 2, 0, 7);
  ioctl.Send(cDrive);
  // Thirteen BCD digits, high nibble first; the fourteenth nibble is always zero and unused.
  for (int k = 0; k < 7; ++k) {
    const BYTE b = lpCb[2 + k];
    lpszUpc[2 * k] = static_cast<char>('0' + (b >> 4));
    if (k < 6) lpszUpc[2 * k + 1] = static_cast<char>('0' + (b & 0x0F));
  }
  return 0x0100;
}

extern "C" std::int16_t READSTATUS(std::uint8_t cDrive, char* lpszStatus) {
  IoctlInput ioctl(5);
  if (!ioctl.Valid()) {
    // No request could be made: report no bits rather than leave the buffer unterminated.
    std::memset(lpszStatus, '0', 9);
    lpszStatus[9] = '\0';
    return static_cast<std::int16_t>(STATUS_NO_REQUEST_BLOCK);
  }
  BYTE* lpCb = ioctl.Control();
  lpCb[0] = CB_DEVICE_STATUS;
  const WORD wStatus = ioctl.Send(cDrive);
  const DWORD dwParams = GetDword(lpCb + 1);
  for (int k = 0; k < 9; ++k) lpszStatus[k] = (dwParams >> (8 - k)) & 1 ? '1' : '0';
  lpszStatus[9] = '\0';
  return static_cast<std::int16_t>(wStatus);
}

extern "C" std::int16_t SECTORSIZE(std::uint8_t cDrive, std::uint16_t* pSectorSize) {
  IoctlInput ioctl(4);
  if (!ioctl.Valid()) {
    *pSectorSize = 0;
    return static_cast<std::int16_t>(STATUS_NO_REQUEST_BLOCK);
  }
  BYTE* lpCb = ioctl.Control();
  lpCb[0] = CB_SECTOR_SIZE;
  lpCb[1] = 1;  // raw
  const WORD wStatus = ioctl.Send(cDrive);
  *pSectorSize = GetWord(lpCb + 2);
  return static_cast<std::int16_t>(wStatus);
}

extern "C" std::int16_t PLAYCD(std::uint8_t cDrive, std::int32_t lStart, std::uint32_t dwCount) {
  DosRequest request(PLAY_REQUEST_LENGTH);
  if (!request.Valid()) return static_cast<std::int16_t>(STATUS_NO_REQUEST_BLOCK);
  BYTE* lpReq = request.Bytes();
  WriteHeader(lpReq, PLAY_REQUEST_LENGTH, CMD_PLAY_AUDIO);
  lpReq[0x0D] = 0;  // High Sierra addressing
  PutDword(lpReq + 0x0E, static_cast<DWORD>(lStart));
  PutDword(lpReq + 0x12, dwCount);
  return static_cast<std::int16_t>(SendDeviceRequest(cDrive, request.Block()));
}

WORD ReadRawSectors(BYTE cDrive, LONG lFirst, WORD wCount, DWORD dwTransfer) {
  DosRequest request(READ_LONG_REQUEST_LENGTH);
  if (!request.Valid()) return STATUS_NO_REQUEST_BLOCK;
  BYTE* lpReq = request.Bytes();
  WriteHeader(lpReq, READ_LONG_REQUEST_LENGTH, CMD_READ_LONG);
  lpReq[0x0D] = 0;  // High Sierra addressing
  PutDword(lpReq + 0x0E, dwTransfer);
  PutWord(lpReq + 0x12, wCount);
  PutDword(lpReq + 0x14, static_cast<DWORD>(lFirst));
  lpReq[0x18] = 1;  // raw
  lpReq[0x19] = 0;  // interleave size
  lpReq[0x1A] = 0;  // interleave skip factor
  const WORD wStatus = SendDeviceRequest(cDrive, request.Block());
  // Without the done bit nothing read the sectors (no drive answered): the buffer holds no audio,
  // and taking it for a good read would extract silence from a drive that is not there.
  if ((wStatus & (STATUS_ERROR | STATUS_DONE)) == 0) return STATUS_NOT_EXECUTED;
  return wStatus;
}

BOOL ReadFailedSector(BYTE cDrive, LONG* plSector) {
  IoctlInput ioctl(6);
  if (!ioctl.Valid()) return FALSE;
  BYTE* lpCb = ioctl.Control();
  lpCb[0] = CB_FAILED_SECTOR;
  std::memset(lpCb + 1, 0, 5);
  const WORD wStatus = ioctl.Send(cDrive);
  if ((wStatus & STATUS_ERROR) || !(wStatus & STATUS_DONE) || lpCb[1] != 1) return FALSE;
  *plSector = static_cast<LONG>(GetDword(lpCb + 2));
  return TRUE;
}

BOOL ReadSessionLeadOut(BYTE cDrive, LONG lSector, LONG* plLeadOut) {
  IoctlInput ioctl(9);
  if (!ioctl.Valid()) return FALSE;
  BYTE* lpCb = ioctl.Control();
  lpCb[0] = CB_SESSION_LEAD_OUT;
  PutDword(lpCb + 1, static_cast<DWORD>(lSector));
  PutDword(lpCb + 5, 0);
  const WORD wStatus = ioctl.Send(cDrive);
  if ((wStatus & STATUS_ERROR) || !(wStatus & STATUS_DONE)) return FALSE;
  *plLeadOut = static_cast<LONG>(GetDword(lpCb + 5));
  return TRUE;
}
