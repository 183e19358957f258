/*
 * Answers the KELP calls from g_fakeDisc and logs each one there in call order. A test fills in
 * the disc first, runs the front end, then compares the log and the arguments READCD recorded. The
 * log and counters grow until a test assigns a fresh FakeKelpDisc.
 */
#include "frontend/fake_kelp.h"

#include <cstring>

#include "library/kelp.h"

FakeKelpDisc g_fakeDisc;

namespace {

void Called(const char* lpszName) { g_fakeDisc.calls.emplace_back(lpszName); }
void Called(const char* lpszName, unsigned wDrive) {
  g_fakeDisc.calls.push_back(std::string(lpszName) + " " + std::to_string(wDrive));
}

}  // namespace

extern "C" {
std::uint8_t CHECKMSCDEX(void) {
  Called("CHECKMSCDEX");
  return g_fakeDisc.cDrive;
}
std::int16_t READUPC(std::uint8_t cDrive, char* lpszUpc) {
  Called("READUPC", cDrive);
  std::strcpy(lpszUpc, "0000000000000");
  return 256;
}
std::int16_t GETDISKINFO(std::uint8_t cDrive, std::uint8_t* pFirst, std::uint8_t* pLast, std::uint32_t* pLeadOut) {
  Called("GETDISKINFO", cDrive);
  *pFirst = g_fakeDisc.nFirst;
  *pLast = g_fakeDisc.nLast;
  *pLeadOut = g_fakeDisc.dwLeadOut;
  return 0x100;
}
// A track the test gave no start reads as address 0, because indexing the map inserts a zero
// entry.
std::int16_t GETTRACKINFO(std::uint8_t cDrive, std::uint8_t nTrack, std::uint32_t* pStart, std::uint8_t* pControl) {
  Called("GETTRACKINFO", cDrive);
  ++g_fakeDisc.nTrackInfoCalls;
  *pStart = g_fakeDisc.starts[nTrack];
  *pControl = 0;
  return 0x100;
}
std::int16_t READSTATUS(std::uint8_t cDrive, char* lpszStatus) {
  Called("READSTATUS", cDrive);
  std::strcpy(lpszStatus, "000010100");
  return 0x100;
}
std::int16_t SECTORSIZE(std::uint8_t cDrive, std::uint16_t* pSize) {
  Called("SECTORSIZE", cDrive);
  *pSize = 2352;
  return 0x100;
}
std::int32_t RED2SIERRA(std::uint32_t dwRed) {
  Called("RED2SIERRA");
  // Minute, second and frame sit in bits 16-23, 8-15 and 0-7: 0x010000 gives 60 * 75 - 150 = 4350,
  // and address 0 gives -150.
  return static_cast<std::int32_t>(((dwRed >> 16 & 0xFF) * 60 + (dwRed >> 8 & 0xFF)) * 75 + (dwRed & 0xFF)) - 150;
}
std::uint16_t READCD(std::uint16_t wDrive, const char* lpszFile, std::int32_t lStart, std::uint32_t dwCount,
                     ReadStats* pStats) {
  Called("READCD", wDrive);
  ++g_fakeDisc.nReadCalls;
  g_fakeDisc.name = lpszFile;
  g_fakeDisc.lStart = lStart;
  g_fakeDisc.dwCount = dwCount;
  *pStats = g_fakeDisc.stats;
  return g_fakeDisc.wResult;
}
}
