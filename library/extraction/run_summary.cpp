#include "library/extraction/run_summary.h"

#include <cstdio>

#include "library/device/device_errors.h"
#include "library/extraction/wav_output.h"
#include "platform/console/run_report.h"
#include "platform/terminal/signals.h"

namespace {

constexpr DWORD SECTORS_PER_SECOND = 75;

console::RunEnding EndingOf(WORD wHow) {
  switch (wHow) {
    case RUN_COMPLETE: return console::RunEnding::kComplete;
    case RUN_EMPTY: return console::RunEnding::kEmpty;
    case RUN_CANCELLED: return console::RunEnding::kCancelled;
    default: return console::RunEnding::kFault;
  }
}

// "complete", "cancelled at sector 1234", "stopped at sector 1234: Sector not found.", ...
std::string DescribeEnding(const RunEnd& end) {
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
      std::snprintf(szText, sizeof szText, "stopped at sector %ld: %s", lSector, DeviceErrorText(end.wStatus));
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

void ReportRunEnd(const RunEnd& end, LPCSTR lpszFile, const WavOutput* pOut, DWORD dwSectors) {
  char szLine[1024];
  const std::string ending = DescribeEnding(end);
  if (pOut == nullptr || !pOut->Created()) {
    std::snprintf(szLine, sizeof szLine, "%s: nothing extracted; %s", lpszFile, ending.c_str());
  } else if (pOut->KeptExisting()) {
    std::snprintf(szLine, sizeof szLine, "%s: no audio read, the file is left as it was; %s",
                  pOut->FinalName(), ending.c_str());
  } else {
    // The time those sectors play (75 a second), in minutes, seconds and hundredths.
    const unsigned long long llHundredths = dwSectors * 100ull / SECTORS_PER_SECOND;
    std::snprintf(szLine, sizeof szLine, "%s: %lu sectors (%llu:%02llu.%02llu) of audio, CRC-32 %08lx; %s",
                  pOut->FinalName(), static_cast<unsigned long>(dwSectors), llHundredths / 6000,
                  llHundredths / 100 % 60, llHundredths % 100, static_cast<unsigned long>(pOut->Crc32()),
                  ending.c_str());
  }
  console::ReportRun(EndingOf(end.wHow), szLine);
}
