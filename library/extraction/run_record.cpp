/*
 * Gathers what an extraction run left behind and hands it over as one run record, and notes on the
 * console the sectors that gave trouble. PrepareRunRecord has to come first: it stores the range's
 * start and empties the machine's shared list of sector troubles. The run then fills that list,
 * and both NoteSectorTroubles and RecordRunEnd read it, so they belong before the next run's
 * preparation. RecordRunEnd does nothing when the settings name no record path.
 */
#include "library/extraction/run_record.h"

#include "library/extraction/read_checksums.h"
#include "library/extraction/run_summary.h"
#include "library/extraction/wav_output.h"
#include "platform/console/notes.h"
#include "platform/console/play_time.h"
#include "platform/console/run_record.h"
#include "platform/files/exact_copy.h"
#include "platform/machine.h"
#include "platform/terminal/signals.h"
#include "platform/win16/user.h"

namespace {

constexpr unsigned long long SECTORS_PER_SECOND = 75;
constexpr unsigned long long BYTES_PER_SECOND = 128000;  // 32000 frames of 4 bytes

// What the run left under which names.
void RecordFile(console::RunRecord* pRecord, LPCSTR lpszFile, const WavOutput* pOut) {
  // With no output created there is no final name to ask for, so the record carries the name the
  // caller gave and its audio fields stay as they were.
  if (pOut == nullptr || !pOut->Created()) {
    pRecord->file = lpszFile;
    return;
  }
  pRecord->file = pOut->FinalName();
  if (pOut->Outcome() == win16::StagedFile::Left::kPartial || pOut->Outcome() == win16::StagedFile::Left::kTemporary)
    pRecord->partial = pOut->LeftName();
  pRecord->audio = pOut->HoldsRunFile();
  // Size and checksums describe the run's audio, so they are taken only when the output holds it.
  if (!pRecord->audio) return;
  pRecord->sectors = SectorsHeld(pOut->DataBytes());
  pRecord->fileCrc = pOut->Crc32();
  // Null unless block checksums were kept, which PrepareRunRecord requests only when the settings
  // want both a record and its blocks.
  if (const platform::BlockCrcs* pBlocks = pOut->BlockCrcs()) {
    pRecord->dataBytes = pBlocks->Bytes();
    pRecord->blockCrcs = pBlocks->Crcs();
  }
}

// First sector of the current run's range, shared by the notes and the record; it keeps the
// previous run's value until PrepareRunRecord sets it.
LONG lRangeStart = 0;

// "sector 2500" or "sectors 2500-2502", and where that lies in the range.
std::string DescribeSectors(const console::SectorRange& range) {
  std::string szText = range.first == range.last ? "sector " + std::to_string(range.first)
                                                 : "sectors " + std::to_string(range.first) + "-" + std::to_string(range.last);
  // Clamped at 0 because a sector before the start would turn into a huge unsigned value in the
  // cast below. With a start of 2350, sector 2500 lies 150 sectors in, which is 2 seconds.
  const std::int64_t llInto = range.first > lRangeStart ? range.first - lRangeStart : 0;
  return szText + " (" + console::PlayTime(static_cast<std::uint64_t>(llInto)) + " into the range)";
}

// The exact copy's names and audio, when one was asked for.
void RecordCopy(console::RunRecord* pRecord, const files::ExactCopy* pCopy) {
  if (pCopy == nullptr) return;
  pRecord->copy = pCopy->FinalName().empty() ? pCopy->Name() : pCopy->FinalName();
  const files::ExactCopy::Left left = pCopy->Outcome();
  if (left == files::ExactCopy::Left::kPartial || left == files::ExactCopy::Left::kTemporary)
    pRecord->copyPartial = pCopy->LeftName();
  pRecord->copyAudio = pCopy->HoldsRunFile();
  if (pRecord->copyAudio) pRecord->copyBytes = pCopy->Bytes();
}

}  // namespace

void NoteSectorTroubles() {
  const disc::SectorTroubles& troubles = *platform::TheMachine().sectorTroubles;
  const bool bKeepGoing = platform::TheMachine().settings.retries.keepGoing;
  // A run that does not keep going stops at the first of them, and its box and summary say where.
  if (bKeepGoing)
    for (const console::SectorRange& range : console::RangesOfSectors(troubles.unreadable))
      console::Note(DescribeSectors(range) + ": never read; given as silence");
  for (const console::SectorRange& range : console::RangesOfSectors(troubles.recovered))
    console::Note(DescribeSectors(range) + ": read only when tried again");
  for (const console::SectorRange& range : console::RangesOfSectors(troubles.uncertain))
    console::Note(DescribeSectors(range) + ": flagged by the drive's C2 pointers, and no two reads agreed");
}

unsigned long long SectorsHeld(DWORD dwDataBytes) {
  // Rounds to the nearest sector, since a sector is 1706.67 output bytes and conversion drops part
  // frames: 1704 bytes give (127800 + 64000) / 128000 = 1, where plain division would give 0. The
  // 64-bit constants keep the product from overflowing a DWORD.
  return (dwDataBytes * SECTORS_PER_SECOND + BYTES_PER_SECOND / 2) / BYTES_PER_SECOND;
}

void PrepareRunRecord(WavOutput* pOut, LONG lStart) {
  lRangeStart = lStart;
  *platform::TheMachine().sectorTroubles = {};
  const platform::Settings& settings = platform::TheMachine().settings;
  if (!settings.runRecord.empty() && settings.runRecordBlocks) pOut->KeepBlockCrcs(console::kRecordBlockBytes);
}

void RecordRunEnd(const RunEnd& end, console::RunEnding ending, LPCSTR lpszFile, const WavOutput* pOut,
                  const ReadChecksums* pRead, const files::ExactCopy* pCopy, const std::string& szEnding) {
  const std::string& szPath = platform::TheMachine().settings.runRecord;
  if (szPath.empty()) return;
  console::RunRecord record;
  RecordFile(&record, lpszFile, pOut);
  RecordCopy(&record, pCopy);
  // A run that read nothing (no file, an empty range) has no checksums of what it read.
  if (pRead != nullptr && pRead->dwBytes > 0) {
    record.readCrc = pRead->dwCrc;
    record.readBytes = pRead->dwBytes;
    record.peakSample = pRead->dwPeak;
    if (HasTrackChecksums(*pRead)) {
      record.accurateRip = console::AccurateRipSums{pRead->sums.V1(), pRead->sums.V2()};
      record.ctdbCrc = pRead->dwCtdbCrc;
    }
  }
  record.ending = ending;
  if (ending == console::RunEnding::kSignal) record.signal = terminal::KeptEndingSignalName();
  record.sector = end.lSector;
  // Copied only when the run knows which sector failed; otherwise the record's field is left
  // unset.
  if (end.bFailedSectorKnown) record.failingSector = end.lFailedSector;
  const disc::SectorTroubles& troubles = *platform::TheMachine().sectorTroubles;
  record.rangeStart = lRangeStart;
  record.unreadable = console::RangesOfSectors(troubles.unreadable);
  record.recovered = console::RangesOfSectors(troubles.recovered);
  record.uncertain = console::RangesOfSectors(troubles.uncertain);
  record.retryReads = troubles.retryReads;
  record.agreedSectors = troubles.agreedSectors;
  record.messages = win16::ShownMessageBoxes();
  record.text = szEnding;
  console::WriteRunRecord(szPath, record);
}
