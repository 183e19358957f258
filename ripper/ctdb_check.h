// A rip checked against the CUETools database's answer: each audio track's CRC from its last
// read's run record, the disc CRC joined from them when every audio track was read in this run,
// and the confidence the answer gives each. A track the answer confirms (confidence above 0) is
// accurate, as a track AccurateRip confirms.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "ripper/rip_log.h"

struct CtdbCheck {
  std::optional<std::uint32_t> discCrc;
  std::uint32_t discConfidence = 0;
  std::map<std::size_t, std::uint32_t> trackCrc;         // by album index, for tracks read
  std::map<std::size_t, std::uint32_t> trackConfidence;  // likewise
};

// The check of the log's tracks against log.ctdb (all confidences 0 without an answer).
CtdbCheck CheckWithCtdb(const RipLog& log);

// Whether the answer confirms the track of `entry`.
bool CtdbConfirms(const RipLog& log, const TrackLog& entry);

// The CUETools database's word on the track of `entry` for standard output, beside AccurateRip's:
// "accurate (confidence 7)", "not accurate" or "not in database" (an answer of no entries); empty
// when the database was not asked or gave no answer.
std::string CtdbTrackWord(const RipLog& log, const TrackLog& entry);

// The log's CTDB lines for the disc: its TOC ID, where the answer came from, the disc CRC and its
// confidence, and per track its CRC and confidence (YAML, two spaces in).
void WriteCtdb(std::ostream& out, const RipLog& log);
