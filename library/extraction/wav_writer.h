// The WAV file of an extraction run: a 44-byte RIFF WAVE header for 32 kHz, 16-bit stereo PCM,
// then the sample data. The header is written first with provisional sizes and again with the
// true sizes when the run ends. Every write is checked: the sizes in the header count only the
// whole 4-byte frames that reached the file, and after a failed or short write nothing more is
// appended, so the file always holds a prefix of the run's data under a header that matches it.
#pragma once

#include <bit>
#include <cstddef>

#include "platform/win16/types.h"

#pragma pack(push, 1)
struct WAVEHEADER {
  char achRiff[4];         // "RIFF"
  DWORD dwRiffSize;        // data chunk size + 36
  char achWave[4];         // "WAVE"
  char achFmt[4];          // "fmt "
  DWORD dwFmtSize;         // 16
  WORD wFormatTag;         // 1, PCM
  WORD wChannels;          // 2
  DWORD dwFramesPerSec;    // 32000
  DWORD dwBytesPerSec;     // 128000
  WORD wBlockAlign;        // 4, bytes per frame
  WORD wBitsPerSample;     // 16
  char achData[4];         // "data"
  DWORD dwDataSize;        // bytes of sample data
};
#pragma pack(pop)
static_assert(sizeof(WAVEHEADER) == 44);
static_assert(offsetof(WAVEHEADER, dwRiffSize) == 4 && offsetof(WAVEHEADER, achWave) == 8 &&
              offsetof(WAVEHEADER, dwFmtSize) == 16 && offsetof(WAVEHEADER, wFormatTag) == 20 &&
              offsetof(WAVEHEADER, dwFramesPerSec) == 24 && offsetof(WAVEHEADER, wBlockAlign) == 32 &&
              offsetof(WAVEHEADER, achData) == 36 && offsetof(WAVEHEADER, dwDataSize) == 40);
// The record is written as it lies in memory, and the file's numbers are little-endian.
static_assert(std::endian::native == std::endian::little);

// The largest data size a header can state (RIFF size = data + 36 in 32 bits), in whole frames.
constexpr DWORD kMaxWavDataBytes = (0xFFFFFFFFu - 36) & ~3u;

// Library state: the header record (zero-filled at load) and the data bytes of the current run.
extern WAVEHEADER WavHeader;
extern DWORD dwDataBytes;

// Starts the file just created as hFile: fills the record with the chunk codes and the format,
// and the sizes of a file without data (RIFF 36, data 0), writes it at the file's position in two
// writes (bytes 0 to 7, then 8 to 43) and sets dwDataBytes to 0. Returns FALSE when the 44 bytes
// did not all reach the file (win16::LastFileError says why); then nothing will be appended.
BOOL WriteWavHeader(HFILE hFile);

// Appends the whole frames of dwBytes bytes of sample data (a multiple of 4, as ResampleChunk
// returns; 1 to 3 trailing bytes are not written) and adds to dwDataBytes the whole frames that
// reached the file. Returns FALSE, and from then on appends nothing, when a write fails or falls
// short, the header was not written, or the data would pass what a header can state.
BOOL AppendWavData(HFILE hFile, const BYTE* lpData, DWORD dwBytes);

// Sets the RIFF size to dwDataBytes + 36 and the data size to dwDataBytes, rewrites the record at
// offset 0 in two writes (not at all when the seek fails) and closes the file, on every path.
// Returns FALSE when the seek, a write or the close failed (LastFileError: the first failure's
// reason); only a file finished with TRUE is whole. The data is not forced to the disk (fdatasync
// would triple a rip's time on ext4); a network file system reports what it could not write
// back at the close.
BOOL FinishWavFile(HFILE hFile);
