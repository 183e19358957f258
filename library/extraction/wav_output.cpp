/*
 * Carries one run's audio into a staged file and keeps a CRC-32 of what arrives. The constructor
 * writes a provisional header, Append adds frames until the first failure, and Finish closes the
 * file before the staged file settles its name. The byte count is the global dwDataBytes, which
 * every new header resets, so two runs must not overlap.
 */
#include "library/extraction/wav_output.h"

#include <span>

#include "platform/crc32.h"
#include "platform/win16/files.h"

using Left = win16::StagedFile::Left;

WavOutput::WavOutput(LPCSTR lpszFile) : name_(lpszFile), staged_(lpszFile) {
  if (!staged_.Refused()) Start(staged_.Handle());
}

WavOutput::~WavOutput() { Finish(FALSE); }

BOOL WavOutput::Start(HFILE hFile) {
  hFile_ = hFile;
  bWriting_ = hFile_ != HFILE_ERROR && WriteWavHeader(hFile_);
  return bWriting_;
}

BOOL WavOutput::ReserveRoom(std::int64_t llDataBytes) {
  return bWriting_ && win16::ReserveFileRoom(hFile_, static_cast<std::int64_t>(sizeof(WAVEHEADER)) + llDataBytes);
}

void WavOutput::KeepBlockCrcs(DWORD dwBlockBytes) { blocks_.emplace(dwBlockBytes); }

BOOL WavOutput::Append(const BYTE* lpData, DWORD dwBytes) {
  return Append(lpData, dwBytes, platform::UpdateCrc32(dwCrc_, std::span<const BYTE>(lpData, dwBytes / 4 * 4)));
}

BOOL WavOutput::Append(const BYTE* lpData, DWORD dwBytes, DWORD dwCrcWhole) {
  const DWORD dwBefore = dwDataBytes;
  const BOOL bOk = bWriting_ && AppendWavData(hFile_, lpData, dwBytes);
  const DWORD dwArrived = dwDataBytes - dwBefore;
  // With dwBytes 10, 8 arriving bytes are a whole write and dwCrcWhole stands; if only 4 arrive,
  // the CRC is folded again over those 4.
  if (dwArrived == dwBytes / 4 * 4)
    dwCrc_ = dwCrcWhole;
  else
    dwCrc_ = platform::UpdateCrc32(dwCrc_, std::span<const BYTE>(lpData, dwArrived));
  if (blocks_) blocks_->Add(std::span<const BYTE>(lpData, dwArrived));
  if (!bOk) bWriting_ = FALSE;
  return bOk;
}

BOOL WavOutput::Finish(BOOL bComplete) {
  if (staged_.Refused() || bFinished_) return TRUE;
  bFinished_ = TRUE;
  bWriting_ = FALSE;
  // Copied because the next run's header sets the global back to 0.
  dwData_ = dwDataBytes;
  if (hFile_ == HFILE_ERROR) {
    staged_.Discard();
    return FALSE;
  }
  // Room reserved past what was written goes back before the file is closed; a failure to give
  // it back leaves only unused room, so it is not the run's failure.
  const int nBefore = win16::LastFileError();
  if (!win16::TrimFile(hFile_)) win16::KeepFileError(nBefore);
  if (!FinishWavFile(hFile_)) {
    staged_.Discard();  // not whole: the name keeps what it had
    return FALSE;
  }
  // Set before Keep, so a whole file that misses its final name still counts in HoldsRunFile.
  bWhole_ = TRUE;
  return staged_.Keep(bComplete, dwData_ > 0 ? TRUE : FALSE);
}

bool WavOutput::HoldsRunFile() const {
  const Left left = staged_.Outcome();
  return bWhole_ && (left == Left::kFinal || left == Left::kPartial || left == Left::kTemporary);
}
