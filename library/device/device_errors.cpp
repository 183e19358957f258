/*
 * Turns a failed request's status word into a message box: the low byte picks the text, and the
 * sign of the whole word decides whether a box is shown.
 */
#include "library/device/device_errors.h"

#include "library/kelp.h"
#include "platform/win16/user.h"

namespace {
// Worded as KELP has always shown them, slips included: users and scripts match these texts.
const char* const szDeviceErrors[16] = {
    "Write-protect violation.",
    "Unknown unit.",
    "Drive not ready.",
    "Unknowm command.",
    "CRC erroe.",
    "Bad drive request structure length.",
    "Seek error.",
    "Unknown media.",
    "Sector not found.",
    "Printer out of paper.",
    "Write fault.",
    "Read fault.",
    "General faliure.",
    "Unknown error.",
    "Unknown error.",
    "Invalid disk change",
};
}  // namespace

const char szDeviceErrorCaption[] = "Device error";

LPCSTR DeviceErrorText(WORD wStatus) {
  const BYTE nCode = LOBYTE(wStatus);
  return nCode < 16 ? szDeviceErrors[nCode] : "Unknown error.";
}

extern "C" std::int16_t CDERROR(std::int16_t nStatus) {
  // The error bit is bit 15, the sign here: 0100h gives no box, 8002h is negative and shows "Drive
  // not ready.".
  if (nStatus >= 0) return 0;
  MessageBox(GetTopWindow(0), DeviceErrorText(static_cast<WORD>(nStatus)), szDeviceErrorCaption,
             MB_ICONHAND);
  return 1;
}
