// The work on a chunk after its read: its checksums as read and its conversion to 32 kHz (one
// pass, part by part, while each part is in the processor's caches), the file's CRC, and its
// write. Each chunk is converted into one of two 32 kHz buffers and written, its CRC taken just
// before, on a thread of its own while the caller reads and converts the next one (where no
// thread starts, that write runs at once on the caller's thread).
//
// Convert returns once the read buffer is free for the next read; the checksums and the CRC are
// those of a run without a thread, and the file receives the same bytes in the same order.
//
// With an exact copy (files::ExactCopy), Convert keeps the chunk's bytes as read too, exactly
// those folded into the read checksums, and the writer appends them to the copy (encoding
// them) after the chunk's 32 kHz bytes reached the file whole: the copy holds the chunks the
// run counts, and its encoder runs off the reading thread.
#pragma once

#include <memory>

#include "library/extraction/alignment.h"
#include "library/extraction/read_checksums.h"
#include "library/extraction/wav_output.h"
#include "platform/files/exact_copy.h"
#include "platform/win16/types.h"
#include "platform/worker.h"

// A chunk's 32 kHz bytes, where Convert left them, and its bytes as read when they are copied.
struct ConvertedChunk {
  const BYTE* lpData;
  DWORD dwBytes;
  const BYTE* lpRead = nullptr;
  DWORD dwReadBytes = 0;
};

class ChunkStages {
 public:
  // For the chunks of an n-sector read buffer, written to out and, when pCopy is not null, to
  // that exact copy.
  ChunkStages(WavOutput& out, WORD n, files::ExactCopy* pCopy = nullptr);
  // Waits for the write under way; the file is not used after the object.
  ~ChunkStages() = default;
  ChunkStages(const ChunkStages&) = delete;
  ChunkStages& operator=(const ChunkStages&) = delete;

  // Folds the dwIn bytes at lpData (whole frames inside the read buffer) into *pRead and converts
  // them. lpData is not needed afterwards. The result stays valid until the Write after the next
  // one.
  ConvertedChunk Convert(const BYTE* lpData, DWORD dwIn, ReadChecksums* pRead);
  // Starts appending a converted chunk to the file (WavOutput::Append, which folds what reaches
  // the file into its CRC), after the write before it has ended.
  void Write(const ConvertedChunk& chunk);
  // Waits for the write started last: FALSE when it failed or stopped short (the file's reason
  // is kept, win16::LastFileError), TRUE when it arrived whole or none was started.
  BOOL Written();
  // After a Written that gave FALSE: whether it was the copy that did not take the chunk (its
  // reason is the copy's Error()), the 32 kHz file having taken it whole.
  BOOL CopyFailed() const { return bCopyFailed_; }

 private:
  WavOutput& out_;
  std::unique_ptr<BYTE[]> lpOut_[2];  // the 32 kHz buffers
  int nNextOut_ = 0;                  // the buffer the next conversion fills
  files::ExactCopy* pCopy_;
  std::unique_ptr<BYTE[]> lpRead_[2];  // with a copy: each 32 kHz buffer's chunk as read
  BOOL bWritten_ = TRUE;
  BOOL bCopyFailed_ = FALSE;
  platform::Worker writer_;  // last: the first to go, waiting for the write under way
};
