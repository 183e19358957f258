// The work on a chunk after its read: its checksums as read, its conversion to 32 kHz with the
// file's CRC, and its write. With chunks of at least PIPELINE_BYTES new bytes the work is spread
// over two threads beside the caller's: one folds the read checksums while the caller converts
// the chunk into one of two 32 kHz buffers, the other writes the chunk before while the caller
// reads and converts this one. With smaller chunks (their hand-overs would cost more than they
// overlap), or where no thread starts, every job runs at once on the caller's thread and the
// chunk is converted in place in the read buffer, as a run without threads does.
//
// Whichever way it runs, Convert returns once the read buffer is free for the next read, the
// checksums and the CRC are those of a run without threads, and the file receives the same
// bytes in the same order.
#pragma once

#include <memory>

#include "library/extraction/read_checksums.h"
#include "library/extraction/wav_output.h"
#include "platform/win16/types.h"
#include "platform/worker.h"

constexpr DWORD PIPELINE_BYTES = 64 * 1024;

// A chunk's 32 kHz bytes, where Convert left them.
struct ConvertedChunk {
  const BYTE* lpData;
  DWORD dwBytes;
};

class ChunkStages {
 public:
  // For chunks of at most dwMostIn new bytes as read, written to out.
  ChunkStages(WavOutput& out, DWORD dwMostIn);
  // Waits for the jobs under way; the file is not used after the object.
  ~ChunkStages() = default;
  ChunkStages(const ChunkStages&) = delete;
  ChunkStages& operator=(const ChunkStages&) = delete;

  // Folds the dwIn bytes at lpData (at most dwMostIn, whole frames) into *pRead and converts
  // them, folding the 32 kHz bytes into *pdwCrc. lpData is not needed afterwards. The result
  // stays valid until the Write after the next one.
  ConvertedChunk Convert(BYTE* lpData, DWORD dwIn, ReadChecksums* pRead, DWORD* pdwCrc);
  // Starts appending a converted chunk to the file (WavOutput::Append with its CRC dwCrc), after
  // the write before it has ended.
  void Write(const ConvertedChunk& chunk, DWORD dwCrc);
  // Waits for the write started last: FALSE when it failed or stopped short (the file's reason
  // is kept, win16::LastFileError), TRUE when it arrived whole or none was started.
  BOOL Written();
  // Whether the jobs run on threads of their own (a write may still be under way after Write).
  BOOL Pipelined() const { return bPipelined_; }

 private:
  ConvertedChunk ConvertApart(const BYTE* lpData, DWORD dwIn, ReadChecksums* pRead, DWORD* pdwCrc);

  WavOutput& out_;
  BOOL bPipelined_;
  std::unique_ptr<BYTE[]> lpOut_[2];  // the 32 kHz buffers, when pipelined
  int nNextOut_ = 0;                  // the buffer the next conversion fills
  BOOL bWritten_ = TRUE;
  // Last: the first to go, each waiting for its job under way.
  platform::Worker writer_;
  platform::Worker hasher_;
};
