// A stand-in for KELP in the front end's tests: the disc it describes is whatever the test sets.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "library/kelp.h"

struct FakeKelpDisc {
  std::uint8_t cDrive = 'D';
  std::uint8_t nFirst = 1;
  std::uint8_t nLast = 1;
  std::uint32_t dwLeadOut = 0;
  std::map<int, std::uint32_t> starts;  // Red Book start by track
  int nTrackInfoCalls = 0;
  // Every call into KELP in order: its name, and the drive letter it was given (as a number) for
  // the calls that take one, e.g. "READUPC 68".
  std::vector<std::string> calls;

  // What READCD was last called with, and what it answers.
  int nReadCalls = 0;
  std::string name;
  std::int32_t lStart = 0;
  std::uint32_t dwCount = 0;
  std::uint16_t wResult = 222;
  ReadStats stats{-8, 12, -1, 2};
};

extern FakeKelpDisc g_fakeDisc;
