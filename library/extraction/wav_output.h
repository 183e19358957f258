// The WAV file of one extraction run, from creation to the name it ends under. It is written
// under a temporary name beside its final name (win16::StagedFile) and moved there when the run
// finishes: a run that read no audio leaves an existing file of that name as it was. It keeps the
// CRC-32 of the data chunk's bytes as they reach the file.
#pragma once

#include <string>

#include "library/extraction/wav_writer.h"
#include "platform/win16/staged_file.h"
#include "platform/win16/types.h"

class WavOutput {
 public:
  // Creates the temporary file and writes the provisional header (dwDataBytes becomes 0).
  explicit WavOutput(LPCSTR lpszFile);
  // Finishes the file when the run did not (an early return).
  ~WavOutput();
  WavOutput(const WavOutput&) = delete;
  WavOutput& operator=(const WavOutput&) = delete;

  // FALSE when the file could not be created (win16::LastFileError says why); nothing else of
  // the object does anything then.
  BOOL Created() const { return hFile_ != HFILE_ERROR; }
  // FALSE when the header or a chunk did not reach the file whole; nothing more is appended.
  BOOL Writing() const { return bWriting_; }

  // Appends a chunk's converted bytes (AppendWavData) and folds what reached the file into the
  // CRC. Returns FALSE on a failed or short write.
  BOOL Append(const BYTE* lpData, DWORD dwBytes);

  // Rewrites the header from dwDataBytes, closes the file and gives it its name; with no audio
  // in it an existing file of that name is kept instead. Returns FALSE when the header, the
  // close or the rename failed. Harmless after the first call.
  BOOL Finish();

  DWORD Crc32() const { return dwCrc_; }
  // The name the run was given, for its messages.
  LPCSTR Name() const { return name_.c_str(); }
  // The name the audio went to (links at the given name followed).
  LPCSTR FinalName() const { return staged_.FinalName().c_str(); }
  // Whether Finish kept an existing file because this run had no audio for it.
  BOOL KeptExisting() const { return bKept_; }

 private:
  std::string name_;
  win16::StagedFile staged_;
  HFILE hFile_;
  BOOL bWriting_ = FALSE;
  BOOL bFinished_ = FALSE;
  BOOL bKept_ = FALSE;
  DWORD dwCrc_ = 0;
};
