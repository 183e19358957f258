#include "library/extraction/run_summary.h"

#include <cstdio>

#include "library/device/device_errors.h"
#include "library/extraction/read_checksums.h"
#include "library/extraction/run_record.h"
#include "library/extraction/wav_output.h"
#include "platform/files/exact_copy.h"
#include "platform/console/notes.h"
#include "platform/console/play_time.h"
#include "platform/console/run_report.h"
#include "platform/machine.h"
#include "platform/terminal/signals.h"

namespace {

// How the run ended, as the record and the exit status tell it: a cancel by a signal that ends
// the program is kSignal.
console::RunEnding ClassifyRunEnd(const RunEnd& end) {
  switch (end.wHow) {
    case RUN_COMPLETE: return console::RunEnding::kComplete;
    case RUN_EMPTY: return console::RunEnding::kEmpty;
    case RUN_CANCELLED:
      return terminal::KeptEndingSignalName() ? console::RunEnding::kSignal : console::RunEnding::kCancelled;
    case RUN_DEVICE_ERROR:
    case RUN_LOST: return console::RunEnding::kStopped;
    case RUN_NO_MEMORY: return console::RunEnding::kNoMemory;
    default: return console::RunEnding::kFileFailure;
  }
}

// " (sector 9000)" when the drive named the sector that failed, else nothing.
std::string DescribeFailedSector(const RunEnd& end) {
  if (!end.bFailedSectorKnown) return {};
  return " (sector " + std::to_string(end.lFailedSector) + ")";
}

// "complete", "cancelled at sector 1234", "stopped at sector 1234: Sector not found.", ...
std::string DescribeEnding(const RunEnd& end) {
  // Bounds only the endings built with snprintf, where a long host reason is cut to fit 255
  // characters; the cases that return a string directly keep szReason whole.
  char szText[256];
  const long lSector = static_cast<long>(end.lSector);
  switch (end.wHow) {
    case RUN_COMPLETE: return "complete";
    case RUN_EMPTY: return "the range is empty: nothing was read";
    case RUN_CANCELLED:
      if (const char* lpszSignal = terminal::KeptEndingSignalName())
        std::snprintf(szText, sizeof szText, "ended by %s at sector %ld", lpszSignal, lSector);
      else
        std::snprintf(szText, sizeof szText, "cancelled at sector %ld", lSector);
      break;
    case RUN_DEVICE_ERROR:
      // The temporary string from DescribeFailedSector lives until the end of this full
      // expression, so its c_str() holds while snprintf reads it.
      std::snprintf(szText, sizeof szText, "stopped at sector %ld: %s%s", lSector, DeviceErrorText(end.wStatus),
                    DescribeFailedSector(end).c_str());
      break;
    case RUN_LOST:
      std::snprintf(szText, sizeof szText, "stopped at sector %ld: data synchronisation lost", lSector);
      break;
    case RUN_WRITE_ERROR:
      std::snprintf(szText, sizeof szText, "stopped at sector %ld: the file took no more: %s", lSector,
                    end.szReason.c_str());
      break;
    case RUN_UNFINISHED:
      return "the file could not be finished: " + end.szReason;
    case RUN_NO_MEMORY: return "not enough memory";
    // RUN_NO_FILE comes here, the one value of the enum without its own case.
    default: return "cannot create the file: " + end.szReason;
  }
  return szText;
}

// "song.wav: 2626 sectors (00:35.01) of audio, CRC-32 4e38364a; read CRC-32 ..." for the file the
// run left, and where it stands beside the final file when it is not at the final name.
std::string DescribeFile(const WavOutput& out, const ReadChecksums* pRead) {
  // The CD sectors the data chunk's time holds, and that time.
  const unsigned long long llSectors = SectorsHeld(out.DataBytes());
  // Stays empty for kFinal, when the name at the front of the line already says everything.
  std::string where;
  if (out.Outcome() == win16::StagedFile::Left::kPartial)
    where = std::string("; ") + out.FinalName() + " is left as it was";
  else if (out.Outcome() == win16::StagedFile::Left::kTemporary)
    where = std::string("; ") + out.FinalName() + " could not take it";
  char szText[1024];
  std::snprintf(szText, sizeof szText, "%s: %llu sectors (%s) of audio, CRC-32 %08lx%s%s", out.LeftName(), llSectors,
                console::PlayTime(llSectors).c_str(), static_cast<unsigned long>(out.Crc32()),
                DescribeReadChecksums(pRead).c_str(), where.c_str());
  return szText;
}

}  // namespace

std::string DescribeExactCopy(const files::ExactCopy* pCopy) {
  using Left = files::ExactCopy::Left;
  if (pCopy == nullptr) return {};
  if (pCopy->HoldsRunFile()) {
    std::string text = "; exact copy " + pCopy->LeftName() + ": " + std::to_string(pCopy->Bytes()) + " bytes as read";
    if (pCopy->Outcome() == Left::kPartial) text += ", " + pCopy->FinalName() + " is left as it was";
    if (pCopy->Outcome() == Left::kTemporary) text += ", " + pCopy->FinalName() + " could not take it";
    return text;
  }
  if (pCopy->Outcome() == Left::kExisting) return "; exact copy " + pCopy->FinalName() + " left as it was";
  return "; no exact copy " + (pCopy->FinalName().empty() ? pCopy->Name() : pCopy->FinalName());
}

std::string DescribeReadChecksums(const ReadChecksums* pRead) {
  if (pRead == nullptr || pRead->dwBytes == 0) return {};  // nothing read: no checksum of it
  char szText[96];
  int nLength = std::snprintf(szText, sizeof szText, "; read CRC-32 %08lx", static_cast<unsigned long>(pRead->dwCrc));
  if (HasTrackChecksums(*pRead))
    std::snprintf(szText + nLength, sizeof szText - static_cast<std::size_t>(nLength),
                  ", AccurateRip v1 %08lx v2 %08lx", static_cast<unsigned long>(pRead->sums.V1()),
                  static_cast<unsigned long>(pRead->sums.V2()));
  return szText;
}

void ReportRunEnd(const RunEnd& end, LPCSTR lpszFile, const WavOutput* pOut, const ReadChecksums* pRead,
                  const files::ExactCopy* pCopy) {
  const std::string ending = DescribeEnding(end);
  const std::string tail = DescribeExactCopy(pCopy) + "; " + ending;  // the copy, then how the run ended
  std::string line;
  if (pOut == nullptr || !pOut->Created()) {
    line = std::string(lpszFile) + ": nothing extracted" + tail;
  } else if (pOut->HoldsRunFile()) {
    line = DescribeFile(*pOut, pRead) + tail;
  } else if (pOut->Outcome() == win16::StagedFile::Left::kExisting) {
    // Audio that was read but never reached the file (a full disk at once) is no audio unread.
    const bool bNoneRead = pOut->DataBytes() == 0 && end.wHow != RUN_WRITE_ERROR;
    line = std::string(pOut->FinalName()) + (bNoneRead ? ": no audio read" : ": nothing extracted") +
           ", the file is left as it was" + tail;
  } else {
    line = std::string(pOut->FinalName()) + ": nothing extracted" + tail;
  }
  if (pOut != nullptr && pOut->OtherNamesKeptEarlier())
    console::Note(std::string(pOut->FinalName()) +
                  ": the file had other names (hard links); they keep the earlier audio, this name the new");
  const console::RunEnding how = ClassifyRunEnd(end);
  NoteSectorTroubles();
  RecordRunEnd(end, how, lpszFile, pOut, pRead, pCopy, ending);
  // The summary goes into the record alone when that is asked and there is a record to hold it.
  const platform::Settings& settings = platform::TheMachine().settings;
  console::ReportRun(how, line, !(settings.runRecordOnly && !settings.runRecord.empty()));
}
