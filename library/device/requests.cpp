// The device requests KELP sends to the CD-ROM driver, each built byte for byte in conventional
// memory, sent, read out and released: the request block first, then its control block.
#include "library/device/requests.h"

#include <cstring>

#include "common/cdrom_protocol.h"
#include "library/device/transport.h"
#include "library/kelp.h"
#include "platform/win16/kernel.h"

namespace {

using namespace cdrom_protocol;  // NOLINT: the requests are written in the protocol's names

// A request block in conventional memory, released when it goes out of scope.
class DosRequest {
 public:
  // A result of 0 means the block could not be allocated. Check Valid() before using Bytes() or
  // Segment(), which do not test for it.
  explicit DosRequest(DWORD dwBytes) : dwBlock_(GlobalDosAlloc(dwBytes)) {}
  ~DosRequest() {
    if (dwBlock_ != 0) GlobalDosFree(LOWORD(dwBlock_));
  }
  // A copy would free the same selector a second time.
  DosRequest(const DosRequest&) = delete;
  DosRequest& operator=(const DosRequest&) = delete;

  bool Valid() const { return dwBlock_ != 0; }
  DWORD Block() const { return dwBlock_; }
  WORD Segment() const { return HIWORD(dwBlock_); }
  // The program's own view of the block, through its selector. The driver runs in real mode and is
  // given Segment() instead.
  BYTE* Bytes() const { return static_cast<BYTE*>(MAKELP(LOWORD(dwBlock_), 0)); }
  // Frees the block ahead of the destructor. Clearing dwBlock_ is what stops the destructor, or a
  // second call, from freeing the selector again.
  void Release() {
    if (dwBlock_ != 0) GlobalDosFree(LOWORD(dwBlock_));
    dwBlock_ = 0;
  }

 private:
  DWORD dwBlock_;
};

// The status must start at 0: if no driver answers, the word stays as written here, and leftover
// memory could pass for an answer. The reserved header bytes are not touched.
void WriteHeader(BYTE* lpReq, BYTE nLength, BYTE nCommand) {
  lpReq[request_header::kLength] = nLength;
  lpReq[request_header::kSubunit] = 0;
  lpReq[request_header::kCommand] = nCommand;
  PutWord(lpReq + request_header::kStatus, 0);
}

// An IOCTL input request with its control block. The control block is filled by the caller
// before Send and read after it; the request block is released before the control block.
class IoctlInput {
 public:
  explicit IoctlInput(BYTE nControlBytes)
      : request_(ioctl_input::kRequestBytes), control_(nControlBytes), nControlBytes_(nControlBytes) {}
  // Members are destroyed in reverse order of declaration, which would free control_ first; the
  // explicit release puts the request block ahead of it.
  ~IoctlInput() { request_.Release(); }

  bool Valid() const { return request_.Valid() && control_.Valid(); }
  BYTE* Control() const { return control_.Bytes(); }
  BYTE* Request() const { return request_.Bytes(); }

  WORD Send(BYTE cDrive) {
    BYTE* lpReq = request_.Bytes();
    WriteHeader(lpReq, ioctl_input::kRequestBytes, ioctl_input::kCommand);
    lpReq[ioctl_input::kMediaDescriptor] = 0;
    // The transfer address is a real-mode one, with the offset in the low word. A control block at
    // segment 1234h gives 12340000h, stored as the bytes 00 00 34 12.
    PutDword(lpReq + ioctl_input::kTransfer, MAKELONG(0, control_.Segment()));
    PutWord(lpReq + ioctl_input::kTransferBytes, nControlBytes_);
    PutWord(lpReq + ioctl_input::kStartSector, 0);
    PutDword(lpReq + ioctl_input::kVolumeId, 0);
    return SendDeviceRequest(cDrive, request_.Block());
  }

 private:
  DosRequest request_;
  DosRequest control_;
  BYTE nControlBytes_;
};

}  // namespace

// Without a request block the three outputs are left untouched. After a send they are filled
// whatever the status says, so the caller must check the status before using them.
extern "C" std::int16_t GETDISKINFO(std::uint8_t cDrive, std::uint8_t* pFirstTrack,
                                    std::uint8_t* pLastTrack, std::uint32_t* pLeadOut) {
  IoctlInput ioctl(audio_disc_info::kBytes);
  if (!ioctl.Valid()) return static_cast<std::int16_t>(STATUS_NO_REQUEST_BLOCK);
  std::memset(ioctl.Request() + request_header::kReserved, 0, 8);
  BYTE* lpCb = ioctl.Control();
  lpCb[0] = audio_disc_info::kCode;
  // Clearing the answer fields means that a driver that writes nothing yields zeros instead of
  // leftover memory.
  std::memset(lpCb + 1, 0, audio_disc_info::kBytes - 1);
  const WORD wStatus = ioctl.Send(cDrive);
  *pFirstTrack = lpCb[audio_disc_info::kFirstTrack];
  *pLastTrack = lpCb[audio_disc_info::kLastTrack];
  *pLeadOut = GetDword(lpCb + audio_disc_info::kLeadOut);
  return static_cast<std::int16_t>(wStatus);
}

// As in GETDISKINFO, the outputs are written after any send but not when the blocks could not be
// allocated.
extern "C" std::int16_t GETTRACKINFO(std::uint8_t cDrive, std::uint8_t nTrack,
                                     std::uint32_t* pStart, std::uint8_t* pControl) {
  IoctlInput ioctl(audio_track_info::kBytes);
  if (!ioctl.Valid()) return static_cast<std::int16_t>(STATUS_NO_REQUEST_BLOCK);
  BYTE* lpCb = ioctl.Control();
  lpCb[0] = audio_track_info::kCode;
  // The track number is an input to the driver, so it has to be in place before Send; the memset
  // below starts after it.
  lpCb[audio_track_info::kTrack] = nTrack;
  std::memset(lpCb + audio_track_info::kStart, 0, audio_track_info::kBytes - audio_track_info::kStart);
  const WORD wStatus = ioctl.Send(cDrive);
  *pStart = GetDword(lpCb + audio_track_info::kStart);
  *pControl = lpCb[audio_track_info::kControl];
  return static_cast<std::int16_t>(wStatus);
}

// lpszUpc must hold 14 bytes. The result is STATUS_DONE in every case, so a caller cannot tell a
// missing code from a failed request by it.
extern "C" std::int16_t READUPC(std::uint8_t cDrive, char* lpszUpc) {
  // These zeros are the answer when no request block can be allocated; otherwise the loop below
  // overwrites them.
  std::memset(lpszUpc, '0', 13);
  lpszUpc[13] = '\0';
  IoctlInput ioctl(upc_code::kBytes);
  if (!ioctl.Valid()) return STATUS_DONE;
  BYTE* lpCb = ioctl.Control();
  lpCb[0] = upc_code::kCode;
  std::memset(lpCb + upc_code::kDigits, 0, upc_code::kDigitBytes);
  ioctl.Send(cDrive);
  // Thirteen BCD digits, high nibble first; the fourteenth nibble is always zero and unused.
  for (int k = 0; k < upc_code::kDigitBytes; ++k) {
    const BYTE b = lpCb[upc_code::kDigits + k];
    // A first byte of 49h gives '4' at index 0 and '9' at index 1. The seventh byte (k = 6) fills
    // index 12 only, because its low nibble would land on the terminator at index 13.
    lpszUpc[2 * k] = static_cast<char>('0' + (b >> 4));
    if (k < 6) lpszUpc[2 * k + 1] = static_cast<char>('0' + (b & 0x0F));
  }
  return STATUS_DONE;
}

// lpszStatus must hold 10 bytes: nine digits and the terminator.
extern "C" std::int16_t READSTATUS(std::uint8_t cDrive, char* lpszStatus) {
  IoctlInput ioctl(device_status::kBytes);
  if (!ioctl.Valid()) {
    // No request could be made: report no bits rather than leave the buffer unterminated.
    std::memset(lpszStatus, '0', 9);
    lpszStatus[9] = '\0';
    return static_cast<std::int16_t>(STATUS_NO_REQUEST_BLOCK);
  }
  BYTE* lpCb = ioctl.Control();
  lpCb[0] = device_status::kCode;
  const WORD wStatus = ioctl.Send(cDrive);
  const DWORD dwParams = GetDword(lpCb + device_status::kParameters);
  // The highest bit comes first: k = 0 shows bit 8 and k = 8 shows bit 0. Parameters of 0205h give
  // "000000101", since bit 9 lies outside the nine shown.
  for (int k = 0; k < 9; ++k) lpszStatus[k] = (dwParams >> (8 - k)) & 1 ? '1' : '0';
  lpszStatus[9] = '\0';
  return static_cast<std::int16_t>(wStatus);
}

extern "C" std::int16_t SECTORSIZE(std::uint8_t cDrive, std::uint16_t* pSectorSize) {
  IoctlInput ioctl(sector_size::kBytes);
  if (!ioctl.Valid()) {
    *pSectorSize = 0;
    return static_cast<std::int16_t>(STATUS_NO_REQUEST_BLOCK);
  }
  BYTE* lpCb = ioctl.Control();
  lpCb[0] = sector_size::kCode;
  // The read mode is an input: the size asked for is that of the raw mode, the one ReadRawSectors
  // reads in.
  lpCb[sector_size::kReadMode] = read_long::kRaw;
  const WORD wStatus = ioctl.Send(cDrive);
  *pSectorSize = GetWord(lpCb + sector_size::kSize);
  return static_cast<std::int16_t>(wStatus);
}

// The start and count travel in the request block itself, so no control block is needed.
extern "C" std::int16_t PLAYCD(std::uint8_t cDrive, std::int32_t lStart, std::uint32_t dwCount) {
  DosRequest request(play_audio::kRequestBytes);
  if (!request.Valid()) return static_cast<std::int16_t>(STATUS_NO_REQUEST_BLOCK);
  BYTE* lpReq = request.Bytes();
  WriteHeader(lpReq, play_audio::kRequestBytes, play_audio::kCommand);
  lpReq[play_audio::kAddressing] = kHighSierra;
  PutDword(lpReq + play_audio::kStart, static_cast<DWORD>(lStart));
  PutDword(lpReq + play_audio::kCount, dwCount);
  return static_cast<std::int16_t>(SendDeviceRequest(cDrive, request.Block()));
}

WORD ReadRawSectors(BYTE cDrive, LONG lFirst, WORD wCount, DWORD dwTransfer) {
  DosRequest request(read_long::kRequestBytes);
  if (!request.Valid()) return STATUS_NO_REQUEST_BLOCK;
  BYTE* lpReq = request.Bytes();
  WriteHeader(lpReq, read_long::kRequestBytes, read_long::kCommand);
  lpReq[read_long::kAddressing] = kHighSierra;
  PutDword(lpReq + read_long::kTransfer, dwTransfer);
  PutWord(lpReq + read_long::kCount, wCount);
  // The cast keeps the bit pattern, so a negative sector reaches the driver as it is: -1 is sent
  // as FFFFFFFFh.
  PutDword(lpReq + read_long::kStart, static_cast<DWORD>(lFirst));
  lpReq[read_long::kReadMode] = read_long::kRaw;
  lpReq[read_long::kInterleaveSize] = 0;
  lpReq[read_long::kInterleaveSkip] = 0;
  const WORD wStatus = SendDeviceRequest(cDrive, request.Block());
  // Without the done bit nothing read the sectors (no drive answered): the buffer holds no audio,
  // and taking it for a good read would extract silence from a drive that is not there.
  if ((wStatus & (STATUS_ERROR | STATUS_DONE)) == 0) return STATUS_NOT_EXECUTED;
  // A status with either bit set passes unchanged, so an error without the done bit, such as
  // 8006h, keeps its own code.
  return wStatus;
}

BOOL ReadFailedSector(BYTE cDrive, LONG* plSector) {
  IoctlInput ioctl(failed_sector::kBytes);
  if (!ioctl.Valid()) return FALSE;
  BYTE* lpCb = ioctl.Control();
  lpCb[0] = failed_sector::kCode;
  std::memset(lpCb + 1, 0, failed_sector::kBytes - 1);
  const WORD wStatus = ioctl.Send(cDrive);
  // All three conditions are needed: a status of 0 means that nobody answered, and the flag tells
  // whether the driver knows the sector. On FALSE *plSector keeps its old value.
  if ((wStatus & STATUS_ERROR) || !(wStatus & STATUS_DONE) || lpCb[failed_sector::kKnown] != 1) return FALSE;
  *plSector = static_cast<LONG>(GetDword(lpCb + failed_sector::kSector));
  return TRUE;
}

BOOL ReadSessionLeadOut(BYTE cDrive, LONG lSector, LONG* plLeadOut) {
  IoctlInput ioctl(session_lead_out::kBytes);
  if (!ioctl.Valid()) return FALSE;
  BYTE* lpCb = ioctl.Control();
  lpCb[0] = session_lead_out::kCode;
  // The sector goes in and the lead-out comes back in a field of its own. No flag marks the answer
  // as known, so the status alone decides.
  PutDword(lpCb + session_lead_out::kSector, static_cast<DWORD>(lSector));
  PutDword(lpCb + session_lead_out::kLeadOut, 0);
  const WORD wStatus = ioctl.Send(cDrive);
  if ((wStatus & STATUS_ERROR) || !(wStatus & STATUS_DONE)) return FALSE;
  *plLeadOut = static_cast<LONG>(GetDword(lpCb + session_lead_out::kLeadOut));
  return TRUE;
}
