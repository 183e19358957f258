// A stand-in for KELP in the front end's tests: the disc it describes is whatever the test sets.
#pragma once

#include <cstdint>
#include <map>

struct FakeKelpDisc {
  std::uint8_t cDrive = 'D';
  std::uint8_t nFirst = 1;
  std::uint8_t nLast = 1;
  std::uint32_t dwLeadOut = 0;
  std::map<int, std::uint32_t> starts;  // Red Book start by track
  int nTrackInfoCalls = 0;
};

extern FakeKelpDisc g_fakeDisc;
