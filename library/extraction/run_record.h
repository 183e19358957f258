// The run record (platform/console/run_record.h) of an extraction run: what the run left and
// read, handed to the platform with the path the machine's settings give, when they give one.
#pragma once

#include <string>

#include "platform/console/run_report.h"
#include "platform/win16/types.h"

class WavOutput;
struct ReadChecksums;
namespace files {
class ExactCopy;
}
struct RunEnd;

// The CD sectors (75 a second) a data chunk of dwDataBytes at 32 kHz holds, to the nearest: a
// chunk's conversion drops less than a frame.
unsigned long long SectorsHeld(DWORD dwDataBytes);

// Has pOut keep the block CRCs of its data when the machine's settings ask for a run record
// that carries them; the run reads from lStart, where the positions of its failing sectors count
// from, and what the retries found before it is forgotten.
void PrepareRunRecord(WavOutput* pOut, LONG lStart);

// A note on standard error for each range of sectors that never read (the run gave them as
// silence, or stopped there), each that read only when tried again, and each that never settled.
void NoteSectorTroubles();

// Records the run as ReportRunEnd reports it: ending is how end.wHow ended it, szEnding the
// summary's wording of that.
void RecordRunEnd(const RunEnd& end, console::RunEnding ending, LPCSTR lpszFile, const WavOutput* pOut,
                  const ReadChecksums* pRead, const files::ExactCopy* pCopy, const std::string& szEnding);
