// The work on a chunk after its read: its checksums as read and its conversion to 32 kHz (one
// pass, part by part, while each part is in the processor's caches), the file's CRC, and its
// write. With a read buffer of at least PIPELINE_BYTES each chunk is converted into one of two
// 32 kHz buffers and written, its CRC taken just before, on a thread of its own while the caller
// reads and converts the next one (where no thread starts, that write runs at once on the
// caller's thread). With a smaller buffer (a hand-over would cost more than it overlaps) the
// chunk is converted in place in the read buffer, its CRC in the same pass, and written at once
// on the caller's thread.
//
// Whichever way it runs, Convert returns once the read buffer is free for the next read, the
// checksums and the CRC are those of a run without a thread, and the file receives the same
// bytes in the same order.
#pragma once

#include <memory>

#include "library/extraction/alignment.h"
#include "library/extraction/read_checksums.h"
#include "library/extraction/wav_output.h"
#include "platform/win16/types.h"
#include "platform/worker.h"

constexpr DWORD PIPELINE_BYTES = 64 * 1024;

// Whether the chunks of an n-sector buffer are written on a thread of their own.
inline BOOL PipelinesChunks(WORD n) { return DWORD{n} * RAW_SECTOR_BYTES >= PIPELINE_BYTES ? TRUE : FALSE; }

// A chunk's 32 kHz bytes, where Convert left them.
struct ConvertedChunk {
  const BYTE* lpData;
  DWORD dwBytes;
  DWORD dwCrc;  // the file's CRC-32 with them, when taken in the conversion's pass
};

class ChunkStages {
 public:
  // For the chunks of an n-sector read buffer, written to out.
  ChunkStages(WavOutput& out, WORD n);
  // Waits for the jobs under way; the file is not used after the object.
  ~ChunkStages() = default;
  ChunkStages(const ChunkStages&) = delete;
  ChunkStages& operator=(const ChunkStages&) = delete;

  // Folds the dwIn bytes at lpData (whole frames inside the read buffer) into *pRead and converts
  // them. lpData is not needed afterwards. The result stays valid until the Write after the next
  // one.
  ConvertedChunk Convert(BYTE* lpData, DWORD dwIn, ReadChecksums* pRead);
  // Starts appending a converted chunk to the file (WavOutput::Append, which folds what reaches
  // the file into its CRC), after the write before it has ended.
  void Write(const ConvertedChunk& chunk);
  // Waits for the write started last: FALSE when it failed or stopped short (the file's reason
  // is kept, win16::LastFileError), TRUE when it arrived whole or none was started.
  BOOL Written();
  // Whether writes run on a thread of their own (one may still be under way after Write).
  BOOL Pipelined() const { return bPipelined_; }

 private:
  WavOutput& out_;
  BOOL bPipelined_;
  std::unique_ptr<BYTE[]> lpOut_[2];  // the 32 kHz buffers, when pipelined
  int nNextOut_ = 0;                  // the buffer the next conversion fills
  BOOL bWritten_ = TRUE;
  DWORD dwCrcMade_;  // the file's CRC with every chunk converted in place so far
  platform::Worker writer_;  // last: the first to go, waiting for the write under way
};
