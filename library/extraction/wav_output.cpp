#include "library/extraction/wav_output.h"

#include <span>

#include "platform/crc32.h"
#include "platform/win16/files.h"

WavOutput::WavOutput(LPCSTR lpszFile) : name_(lpszFile), staged_(lpszFile), hFile_(staged_.Handle()) {
  if (hFile_ != HFILE_ERROR) bWriting_ = WriteWavHeader(hFile_);
}

WavOutput::~WavOutput() { Finish(); }

BOOL WavOutput::Append(const BYTE* lpData, DWORD dwBytes) {
  const DWORD dwBefore = dwDataBytes;
  const BOOL bOk = bWriting_ && AppendWavData(hFile_, lpData, dwBytes);
  dwCrc_ = platform::UpdateCrc32(dwCrc_, std::span<const BYTE>(lpData, dwDataBytes - dwBefore));
  if (!bOk) bWriting_ = FALSE;
  return bOk;
}

BOOL WavOutput::Finish() {
  if (hFile_ == HFILE_ERROR || bFinished_) return TRUE;
  bFinished_ = TRUE;
  bWriting_ = FALSE;
  const BOOL bWritten = FinishWavFile(hFile_);
  const int nReason = win16::LastFileError();
  const BOOL bMoved = staged_.Commit(dwDataBytes > 0 ? TRUE : FALSE);
  bKept_ = staged_.KeptExisting() ? TRUE : FALSE;
  if (!bWritten) win16::KeepFileError(nReason);  // the header's reason is the one to tell
  return bWritten && bMoved;
}
