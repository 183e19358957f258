// The raw read request of the extraction run. The queries and PLAYCD are exported (kelp.h).
#pragma once

#include "common/cdrom_protocol.h"
#include "platform/win16/types.h"

// The bytes of conventional memory a READ LONG request block takes while it is sent.
constexpr BYTE READ_LONG_REQUEST_LENGTH = cdrom_protocol::read_long::kRequestBytes;

// READ LONG: reads wCount raw 2352-byte sectors from lFirst (High Sierra) to the real-mode
// address dwTransfer (offset in the low word, segment in the high word), which the caller makes
// large enough. Returns the status word; 8002h ("Drive not ready.") when no driver carried the
// request out (the done bit stayed clear), as with no CD-ROM extensions.
WORD ReadRawSectors(BYTE cDrive, LONG lFirst, WORD wCount, DWORD dwTransfer);

// The sector at which the last raw read of drive cDrive failed, where the driver knows it (the
// drive's sense data name it): TRUE and *plSector, else FALSE. Asks the driver with its own IOCTL
// input code E0h; a driver that does not know the code, or too little conventional memory for
// the request, gives FALSE.
BOOL ReadFailedSector(BYTE cDrive, LONG* plSector);

// The lead-out of the session that holds sector lSector on drive cDrive's disc (High Sierra; on
// a disc of one session, the disc's lead-out): TRUE and *plLeadOut, else FALSE. Asks the driver
// with its own IOCTL input code E1h; a driver that does not know the code gives FALSE.
BOOL ReadSessionLeadOut(BYTE cDrive, LONG lSector, LONG* plLeadOut);
