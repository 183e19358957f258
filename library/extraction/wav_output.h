// The WAV file of one extraction run, from creation to the name it is left under
// (win16::StagedFile says where it is written and which name it takes: an existing file of that
// name is replaced only by a complete run; an incomplete run's audio goes beside it). The file
// is kept only when it is whole: its final header written, every chunk written whole and the
// file closed without error. It keeps the CRC-32 of the data chunk's bytes as they reach the file,
// and on request that of each block of them, for the run record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "library/extraction/wav_writer.h"
#include "platform/block_crcs.h"
#include "platform/win16/staged_file.h"
#include "platform/win16/types.h"

class WavOutput {
 public:
  // Creates the temporary file and writes the provisional header (dwDataBytes becomes 0).
  explicit WavOutput(LPCSTR lpszFile);
  // Leaves the file as an incomplete run's when the run did not finish it (an early return).
  ~WavOutput();
  WavOutput(const WavOutput&) = delete;
  WavOutput& operator=(const WavOutput&) = delete;

  // FALSE when the file could not be created (win16::LastFileError says why); nothing else of
  // the object does anything then.
  BOOL Created() const { return !staged_.Refused(); }
  // FALSE when the header or a chunk did not reach the file whole; nothing more is appended.
  BOOL Writing() const { return bWriting_; }

  // Reserves room on the disk for the header and llDataBytes of audio (win16::ReserveFileRoom),
  // given back past the end when the run ends short. FALSE (LastFileError says why) when the
  // disk has too little room.
  BOOL ReserveRoom(std::int64_t llDataBytes);

  // Keeps, from here on, the CRC-32 of each dwBlockBytes of the data as it reaches the file.
  void KeepBlockCrcs(DWORD dwBlockBytes);
  // Those CRCs; nullptr unless KeepBlockCrcs was called.
  const platform::BlockCrcs* BlockCrcs() const { return blocks_ ? &*blocks_ : nullptr; }

  // Appends a chunk's converted bytes (AppendWavData) and folds what reached the file into the
  // CRC. Returns FALSE on a failed or short write.
  BOOL Append(const BYTE* lpData, DWORD dwBytes);
  // The same, for bytes whose CRC was taken as they were made: dwCrcWhole is the file's CRC-32
  // with all dwBytes folded in, Crc32() after a whole write (after a short one, what reached the
  // file is folded in here).
  BOOL Append(const BYTE* lpData, DWORD dwBytes, DWORD dwCrcWhole);

  // Rewrites the header from dwDataBytes, closes the file, and leaves it under its
  // name by the run's ending (bComplete: every sector of the range is in it). Returns FALSE
  // (win16::LastFileError says why) when the file was not whole, so that the run's file was not
  // kept at its name, or when it could not take the name it should have. Harmless after the
  // first call.
  BOOL Finish(BOOL bComplete);

  DWORD Crc32() const { return dwCrc_; }
  // The data chunk's bytes the run wrote (dwDataBytes when it finished).
  DWORD DataBytes() const { return dwData_; }
  // The name the run was given, for its messages.
  LPCSTR Name() const { return name_.c_str(); }
  // What Finish left, and the name of the run's file (or of the final file when the run left
  // none).
  win16::StagedFile::Left Outcome() const { return staged_.Outcome(); }
  LPCSTR LeftName() const { return staged_.LeftName().c_str(); }
  // The final name, after following links.
  LPCSTR FinalName() const { return staged_.FinalName().c_str(); }
  // Whether the run's own file is left whole (at the final, the partial or the temporary name).
  bool HoldsRunFile() const;
  // Whether the run's file took the final name from a file with other names (hard links), which
  // keep the earlier audio.
  bool OtherNamesKeptEarlier() const { return staged_.OtherNamesKeptEarlier() != FALSE; }

 private:
  BOOL Start(HFILE hFile);

  std::string name_;
  win16::StagedFile staged_;
  HFILE hFile_ = HFILE_ERROR;
  BOOL bWriting_ = FALSE;
  BOOL bFinished_ = FALSE;
  BOOL bWhole_ = FALSE;
  DWORD dwCrc_ = 0;
  DWORD dwData_ = 0;
  std::optional<platform::BlockCrcs> blocks_;
};
