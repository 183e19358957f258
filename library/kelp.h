// KELP: access to the audio of a compact disc through the CD-ROM extensions, and its extraction
// into a 32 kHz WAV file.
//
// Drive letters are ASCII upper-case letters; 0 means no drive. Status words are the 16-bit
// status the CD-ROM driver leaves in a request: bit 15 error (so a failed status is negative),
// bit 9 busy, bit 8 done, and the device error code in the low byte when bit 15 is set.
// Red Book addresses carry the frame in byte 0, the second in byte 1 and the minute in byte 2.
// Sectors are High Sierra logical sector numbers: sector 0 is 00:02.00.
// Every buffer is owned by the caller and filled by the call. Calls are synchronous; two
// extraction runs must never overlap.
#pragma once

#include <cstdint>

struct RCALLSTRUCT;  // the DPMI real-mode register block, 50 bytes

// Alignment statistics of one extraction run.
struct ReadStats {
  std::int16_t nOffMin;  // smallest alignment offset, bytes
  std::int16_t nOffMax;  // largest alignment offset, bytes
  std::int16_t nRepMin;  // smallest re-read displacement, sectors
  std::int16_t nRepMax;  // largest re-read displacement, sectors
};

extern "C" {

// Library initialisation, called once by the start-up code. Keeps the instance handle;
// unlocks the data segment when wHeapSize is not 0. Returns 1.
std::int16_t LIBMAIN(std::uint16_t hInstance, std::uint16_t wDataSeg, std::uint16_t wHeapSize,
                     char* lpszCmdLine);

// The letter of the first CD-ROM drive the extensions serve, or 0 when they are not installed.
std::uint8_t CHECKMSCDEX(void);

// For a failed status (negative), shows the device error box and returns 1 when it is closed;
// otherwise shows nothing and returns 0.
std::int16_t CDERROR(std::int16_t nStatus);

// Writes the 13-digit UPC/EAN code and a NUL into lpszUpc (14 bytes); "0000000000000" when the
// disc has none or the drive refuses. Always returns 0100h.
std::int16_t READUPC(std::uint8_t cDrive, char* lpszUpc);

// Writes the lowest and highest audio track numbers and the start of the lead-out.
std::int16_t GETDISKINFO(std::uint8_t cDrive, std::uint8_t* pFirstTrack, std::uint8_t* pLastTrack,
                         std::uint32_t* pLeadOut);

// Writes the start (Red Book) and the control information byte of track nTrack.
std::int16_t GETTRACKINFO(std::uint8_t cDrive, std::uint8_t nTrack, std::uint32_t* pStart,
                          std::uint8_t* pControl);

// Writes bits 8 down to 0 of the device parameters as nine '0'/'1' characters and a NUL
// into lpszStatus (10 bytes).
std::int16_t READSTATUS(std::uint8_t cDrive, char* lpszStatus);

// Writes the raw sector size in bytes.
std::int16_t SECTORSIZE(std::uint8_t cDrive, std::uint16_t* pSectorSize);

// Plays dwCount sectors of audio from lStart.
std::int16_t PLAYCD(std::uint8_t cDrive, std::int32_t lStart, std::uint32_t dwCount);

// Address conversion: (minute x 60 + second) x 75 + frame - 150, and back.
std::int32_t RED2SIERRA(std::uint32_t dwRedBook);
std::uint32_t SIERRA2RED(std::int32_t lSector);

// Extracts dwCount sectors from lStart into the WAV file lpszFile, 32 kHz 16-bit stereo, with a
// progress dialog that can cancel. A range that starts on the disc ends at its lead-out at the
// latest. The file is written under a temporary name beside lpszFile and takes its name when the
// run ends whole (header and close without error); only a complete run replaces an
// existing file of that name, an incomplete one leaves it and puts its audio beside it
// (NAME.partial.wav). Fills
// *pStats. Returns the read buffer size in sectors (4 to 222), or 0 when too little conventional
// memory was free or synchronisation was lost. How the run ended goes to standard error and to
// the console run time, which makes it the program's exit status.
std::uint16_t READCD(std::uint16_t wDrive, const char* lpszFile, std::int32_t lStart,
                     std::uint32_t dwCount, ReadStats* pStats);

}  // extern "C"

// Runs real-mode interrupt nInt through the DPMI host with the registers of *lpRegs, and leaves
// the returned registers there, with CS:IP set to the returned DX:BX. Returns 1 when the host
// carried the call out, 0 when it refused.
std::int16_t SIMREALINT(std::uint8_t nInt, RCALLSTRUCT* lpRegs);

// The progress dialog's procedure.
std::int16_t PROGRESSBAR(std::uint16_t hDlg, std::uint16_t wMsg, std::uint16_t wParam,
                         std::int32_t lParam);
