// The CUETools database's answer for a disc, the XML its lookup serves: a <ctdb> element holding
// one <entry> per rip of the disc the database knows, whose attributes give the disc CRC
// (crc32, hex), how many rips agreed (confidence) and, for most entries, the track CRCs
// (trackcrcs, hex words separated by spaces). Other attributes and elements (parity, metadata)
// are skipped. The parser is small and strict: a malformed entry fails the whole answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/result.h"

struct CtdbEntry {
  std::uint32_t crc = 0;
  std::uint32_t confidence = 0;
  std::vector<std::uint32_t> trackCrcs;  // empty when the entry has none
};

struct CtdbResponse {
  std::vector<CtdbEntry> entries;  // none: the disc is not in the database
};

platform::Result<CtdbResponse> ParseCtdbResponse(std::string_view xml);

// What the response says of a rip: the confidence of the entries whose disc CRC is `discCrc`,
// and per track that of the entries whose CRC of that track is trackCrcs[i] (0: no entry agrees;
// a CRC not known, none, matches nothing).
struct CtdbVerdict {
  std::uint32_t discConfidence = 0;
  std::vector<std::uint32_t> trackConfidence;
};

CtdbVerdict JudgeByCtdb(const CtdbResponse& response, std::optional<std::uint32_t> discCrc,
                        const std::vector<std::optional<std::uint32_t>>& trackCrcs);
