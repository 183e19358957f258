#include "library/extraction/run_summary.h"

#include <cstdio>

#include "library/device/device_errors.h"
#include "library/extraction/read_checksums.h"
#include "library/extraction/wav_output.h"
#include "platform/console/play_time.h"
#include "platform/console/run_report.h"

namespace {

console::RunEnding EndingOf(WORD wHow) {
  switch (wHow) {
    case RUN_COMPLETE: return console::RunEnding::kComplete;
    case RUN_EMPTY: return console::RunEnding::kEmpty;
    case RUN_CANCELLED: return console::RunEnding::kCancelled;
    default: return console::RunEnding::kFault;
  }
}

// " (sector 9000)" when the drive named the sector that failed, else nothing.
std::string DescribeFailedSector(const RunEnd& end) {
  if (!end.bFailedSectorKnown) return {};
  return " (sector " + std::to_string(end.lFailedSector) + ")";
}

// "complete", "cancelled at sector 1234", "stopped at sector 1234: Sector not found.", ...
std::string DescribeEnding(const RunEnd& end) {
  char szText[256];
  const long lSector = static_cast<long>(end.lSector);
  switch (end.wHow) {
    case RUN_COMPLETE: return "complete";
    case RUN_EMPTY: return "the range is empty: nothing was read";
    case RUN_CANCELLED:
      std::snprintf(szText, sizeof szText, "cancelled at sector %ld", lSector);
      break;
    case RUN_DEVICE_ERROR:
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
    case RUN_NO_MEMORY: return "not enough memory";
    default: return "cannot create the file: " + end.szReason;
  }
  return szText;
}

}  // namespace

std::string DescribeReadChecksums(const ReadChecksums* pRead) {
  if (pRead == nullptr) return {};
  char szText[96];
  int nLength = std::snprintf(szText, sizeof szText, "; read CRC-32 %08lx", static_cast<unsigned long>(pRead->dwCrc));
  if (HasTrackChecksums(*pRead))
    std::snprintf(szText + nLength, sizeof szText - static_cast<std::size_t>(nLength),
                  ", AccurateRip v1 %08lx v2 %08lx", static_cast<unsigned long>(pRead->sums.V1()),
                  static_cast<unsigned long>(pRead->sums.V2()));
  return szText;
}

void ReportRunEnd(const RunEnd& end, LPCSTR lpszFile, const WavOutput* pOut, DWORD dwSectors,
                  const ReadChecksums* pRead) {
  char szLine[1024];
  const std::string ending = DescribeEnding(end);
  if (pOut == nullptr || !pOut->Created()) {
    std::snprintf(szLine, sizeof szLine, "%s: nothing extracted; %s", lpszFile, ending.c_str());
  } else if (pOut->KeptExisting()) {
    std::snprintf(szLine, sizeof szLine, "%s: no audio read, the file is left as it was; %s",
                  pOut->FinalName(), ending.c_str());
  } else {
    std::snprintf(szLine, sizeof szLine, "%s: %lu sectors (%s) of audio, CRC-32 %08lx%s; %s",
                  pOut->FinalName(), static_cast<unsigned long>(dwSectors), console::PlayTime(dwSectors).c_str(),
                  static_cast<unsigned long>(pOut->Crc32()), DescribeReadChecksums(pRead).c_str(), ending.c_str());
  }
  console::ReportRun(EndingOf(end.wHow), szLine);
}
