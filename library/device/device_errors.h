// The device error table: the texts of the sixteen device error codes.
#pragma once

#include "platform/win16/types.h"

// The text for a failed status word's low byte; codes above 15 read "Unknown error.".
LPCSTR DeviceErrorText(WORD wStatus);

extern const char szDeviceErrorCaption[];  // "Device error"
