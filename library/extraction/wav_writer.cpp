#include "library/extraction/wav_writer.h"

#include <cstring>

#include "platform/win16/windows.h"

WAVEHEADER WavHeader = {};
DWORD dwDataBytes = 0;

namespace {

// TRUE from a complete provisional header until the first failed or short write.
BOOL bAppending = FALSE;

// Writes the record in the two parts the file has always been written in.
BOOL WriteHeaderRecord(HFILE hFile) {
  const auto* p = reinterpret_cast<const BYTE*>(&WavHeader);
  return _hwrite(hFile, p, 8) == 8 && _hwrite(hFile, p + 8, 36) == 36 ? TRUE : FALSE;
}

}  // namespace

BOOL WriteWavHeader(HFILE hFile) {
  std::memcpy(WavHeader.achRiff, "RIFF", 4);
  std::memcpy(WavHeader.achWave, "WAVE", 4);
  std::memcpy(WavHeader.achFmt, "fmt ", 4);
  std::memcpy(WavHeader.achData, "data", 4);
  WavHeader.dwFmtSize = 16;
  WavHeader.wFormatTag = 1;
  WavHeader.wChannels = 2;
  WavHeader.dwFramesPerSec = 32000;
  WavHeader.dwBytesPerSec = 128000;
  WavHeader.wBlockAlign = 4;
  WavHeader.wBitsPerSample = 16;
  // Provisional sizes of an empty file, so that a file never finished claims no data.
  WavHeader.dwRiffSize = 36;
  WavHeader.dwDataSize = 0;
  dwDataBytes = 0;
  bAppending = WriteHeaderRecord(hFile);
  return bAppending;
}

BOOL AppendWavData(HFILE hFile, const BYTE* lpData, DWORD dwBytes) {
  DWORD dwLeft = dwBytes & ~3u;
  if (!bAppending || dwLeft > kMaxWavDataBytes - dwDataBytes) {
    bAppending = FALSE;
    return FALSE;
  }
  constexpr DWORD kMaxWrite = 1u << 30;  // what one _hwrite takes
  while (dwLeft > 0) {
    const DWORD dwPart = dwLeft < kMaxWrite ? dwLeft : kMaxWrite;
    const LONG lWritten = _hwrite(hFile, lpData, static_cast<LONG>(dwPart));
    const DWORD dwWritten = lWritten > 0 ? static_cast<DWORD>(lWritten) : 0;
    dwDataBytes += dwWritten & ~3u;  // a torn last frame lies past the data the header states
    if (dwWritten != dwPart) {
      bAppending = FALSE;
      return FALSE;
    }
    lpData += dwPart;
    dwLeft -= dwPart;
  }
  return TRUE;
}

BOOL FinishWavFile(HFILE hFile) {
  bAppending = FALSE;
  WavHeader.dwRiffSize = dwDataBytes + 36;
  WavHeader.dwDataSize = dwDataBytes;
  const BOOL bOk = _llseek(hFile, 0, FILE_BEGIN) == 0 ? WriteHeaderRecord(hFile) : FALSE;
  const int nReason = win16::LastFileError();
  if (_lclose(hFile) != 0 && bOk) return FALSE;
  if (!bOk) win16::KeepFileError(nReason);  // the first failure is the one to tell
  return bOk;
}
