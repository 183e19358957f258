#include "frontend/fake_kelp.h"

#include <cstring>

#include "library/kelp.h"

FakeKelpDisc g_fakeDisc;

extern "C" {
std::uint8_t CHECKMSCDEX(void) { return g_fakeDisc.cDrive; }
std::int16_t READUPC(std::uint8_t, char* lpszUpc) {
  std::strcpy(lpszUpc, "0000000000000");
  return 256;
}
std::int16_t GETDISKINFO(std::uint8_t, std::uint8_t* pFirst, std::uint8_t* pLast, std::uint32_t* pLeadOut) {
  *pFirst = g_fakeDisc.nFirst;
  *pLast = g_fakeDisc.nLast;
  *pLeadOut = g_fakeDisc.dwLeadOut;
  return 0x100;
}
std::int16_t GETTRACKINFO(std::uint8_t, std::uint8_t nTrack, std::uint32_t* pStart, std::uint8_t* pControl) {
  ++g_fakeDisc.nTrackInfoCalls;
  *pStart = g_fakeDisc.starts[nTrack];
  *pControl = 0;
  return 0x100;
}
std::int16_t READSTATUS(std::uint8_t, char* lpszStatus) {
  std::strcpy(lpszStatus, "000010100");
  return 0x100;
}
std::int16_t SECTORSIZE(std::uint8_t, std::uint16_t* pSize) {
  *pSize = 2352;
  return 0x100;
}
std::int32_t RED2SIERRA(std::uint32_t dwRed) {
  return static_cast<std::int32_t>(((dwRed >> 16 & 0xFF) * 60 + (dwRed >> 8 & 0xFF)) * 75 + (dwRed & 0xFF)) - 150;
}
std::uint16_t READCD(std::uint16_t, const char* lpszFile, std::int32_t lStart, std::uint32_t dwCount,
                     ReadStats* pStats) {
  ++g_fakeDisc.nReadCalls;
  g_fakeDisc.name = lpszFile;
  g_fakeDisc.lStart = lStart;
  g_fakeDisc.dwCount = dwCount;
  *pStats = g_fakeDisc.stats;
  return g_fakeDisc.wResult;
}
}
