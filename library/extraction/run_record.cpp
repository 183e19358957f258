/*
 * Gathers a run's ending, the file it left and the checksums of what it read into one
 * console::RunRecord and hands that over in a single call. RecordFile goes first and returns early
 * when there is no file or none held whole, which leaves the later file fields as the record made
 * them.
 */
#include "library/extraction/run_record.h"

#include "library/extraction/read_checksums.h"
#include "library/extraction/run_summary.h"
#include "library/extraction/wav_output.h"
#include "platform/console/run_record.h"
#include "platform/terminal/signals.h"

namespace {

constexpr unsigned long long SECTORS_PER_SECOND = 75;
constexpr unsigned long long BYTES_PER_SECOND = 128000;  // 32000 frames of 4 bytes

console::RecordedEnding RecordedEndingOf(WORD wHow) {
  switch (wHow) {
    case RUN_COMPLETE: return console::RecordedEnding::kComplete;
    case RUN_EMPTY: return console::RecordedEnding::kEmpty;
    case RUN_CANCELLED:
      return terminal::KeptEndingSignalName() ? console::RecordedEnding::kSignal : console::RecordedEnding::kCancelled;
    case RUN_DEVICE_ERROR:
    case RUN_LOST: return console::RecordedEnding::kStopped;
    case RUN_NO_MEMORY: return console::RecordedEnding::kNoMemory;
    // Takes RUN_WRITE_ERROR, RUN_NO_FILE and RUN_UNFINISHED, and would take a new RUN_ value that
    // has no case of its own.
    default: return console::RecordedEnding::kFileFailure;
  }
}

// What the run left under which names.
void RecordFile(console::RunRecord* pRecord, LPCSTR lpszFile, const WavOutput* pOut) {
  if (pOut == nullptr || !pOut->Created()) {
    pRecord->file = lpszFile;
    return;
  }
  pRecord->file = pOut->FinalName();
  if (pOut->Outcome() == win16::StagedFile::Left::kPartial || pOut->Outcome() == win16::StagedFile::Left::kTemporary)
    pRecord->partial = pOut->LeftName();
  pRecord->audio = pOut->HoldsRunFile();
  if (!pRecord->audio) return;
  pRecord->sectors = SectorsHeld(pOut->DataBytes());
  pRecord->fileCrc = pOut->Crc32();
}

}  // namespace

unsigned long long SectorsHeld(DWORD dwDataBytes) {
  // The constants make the product 64 bits wide, which a DWORD times 75 can need. Adding half the
  // divisor rounds to the nearest: 1704 bytes give (127800 + 64000) / 128000 = 1 sector, where
  // plain division would give 0.
  return (dwDataBytes * SECTORS_PER_SECOND + BYTES_PER_SECOND / 2) / BYTES_PER_SECOND;
}

void RecordRunEnd(const RunEnd& end, LPCSTR lpszFile, const WavOutput* pOut, const ReadChecksums* pRead,
                  const std::string& szEnding) {
  console::RunRecord record;
  RecordFile(&record, lpszFile, pOut);
  // A run that read nothing (no file, an empty range) has no checksums of what it read.
  if (pRead != nullptr && pRead->dwBytes > 0) {
    record.readCrc = pRead->dwCrc;
    record.readBytes = pRead->dwBytes;
    record.peakSample = pRead->dwPeak;
    if (HasTrackChecksums(*pRead)) {
      record.accurateRipV1 = pRead->sums.V1();
      record.accurateRipV2 = pRead->sums.V2();
    }
  }
  record.ending = RecordedEndingOf(end.wHow);
  // A signal kept during a run that ended some other way is left out, so the signal and the ending
  // agree.
  if (const char* lpszSignal = terminal::KeptEndingSignalName(); lpszSignal && end.wHow == RUN_CANCELLED)
    record.signal = lpszSignal;
  record.sector = end.lSector;
  if (end.bFailedSectorKnown) record.failingSector = end.lFailedSector;
  record.text = szEnding;
  console::WriteRunRecord(record);
}
