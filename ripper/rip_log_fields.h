// The fields of a rip log (ripper/rip_log.h) read back from its text: the one reader of tracks.log,
// which resume and --verify share. It reads the log as this program writes it (one key a line,
// at its indent), not as YAML in general: values come back as written, a string still quoted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/run_record.h"

// The value of the line "<prefix>key: value" in `text` (the text after the key), or nullopt.
std::optional<std::string> LogLineValue(const std::string& text, const std::string& prefix, const std::string& key);

// The value of "key: value" in a track entry's lines (indented by four), or empty.
std::string EntryValue(const std::string& entry, const std::string& key);

// The value of "key: value" in a disc track's lines (indented by six), or empty.
std::string DiscTrackValue(const std::string& track, const std::string& key);

// The log's disc: its lines from "disc:" up to its "tracks:".
std::optional<std::string> LogDiscSection(const std::string& log);

// The entries of the log's tracks list: each from its "  - number: " line to the next, the last
// up to the sections after the list (the disc image's, the CUETools database's, the suspicious
// positions, the verdict).
std::vector<std::string> LogTrackEntries(const std::string& log);

// The disc's tracks in its disc section: each from its "    - number: " line to the next.
std::vector<std::string> DiscTrackEntries(const std::string& disc);

// The number of a track entry or disc track (its first line's), or -1.
int ListedNumber(const std::string& item);

// The value of a quoted ID of eight hex digits ("0f8e262c"), or nullopt.
std::optional<std::uint32_t> QuotedHex(const std::string& quoted);

// The AccurateRip v1 and v2 sums an entry gives; nullopt when either is null.
std::optional<console::AccurateRipSums> EntrySums(const std::string& entry);
