// An AccurateRip response (a dBAR-....bin file) and what it says of a rip's tracks. The file is
// a sequence of submissions, each a header (the audio track count in one byte, disc ID 1, disc
// ID 2 and the freedb ID, 32-bit little-endian) and as many entries as the disc has audio
// tracks, each a confidence byte (how many rips agreed), a track's checksum (v1 or v2, the
// database does not say which) and the checksum of its frame 450 (used to find a drive's
// offset; not checked here). Entry N belongs to the disc's N-th track, data tracks counted: a
// mixed-mode disc's first entry is its data track's (confidence 0), and its last audio track
// has none; an enhanced CD's data track comes last and is simply not reached.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/console/run_record.h"
#include "platform/result.h"
#include "ripper/disc_ids.h"

struct AccurateRipEntry {
  std::uint8_t confidence = 0;
  std::uint32_t checksum = 0;
  std::uint32_t frame450 = 0;
};

struct AccurateRipSubmission {
  DiscIds ids;
  std::vector<AccurateRipEntry> tracks;  // entry N for the disc's N-th track (see above)
};

// The submissions of a response for the disc of `ids`. Fails, with nothing taken, for an empty
// or cut-short file and for one whose header names another disc (any of the four fields).
platform::Result<std::vector<AccurateRipSubmission>> ParseAccurateRipResponse(std::span<const std::uint8_t> bytes,
                                                                              const DiscIds& ids);

// The serialised form, as the database sends it (for tests and for keeping a fetched response).
std::vector<std::uint8_t> AccurateRipResponseBytes(const std::vector<AccurateRipSubmission>& submissions);

struct AccurateRipVerdict {
  enum class Kind { kNotChecked, kAccurate, kNotAccurate, kNotInDatabase };
  Kind kind = Kind::kNotChecked;
  int version = 0;         // kAccurate: 2 when the v2 sum matched, else 1
  unsigned confidence = 0; // kAccurate: the confidences of the entries that matched, summed
  // kAccurate: 0 at the drive's offset; else the shift in samples at which another pressing's
  // entries matched (ripper/pressing_check.h).
  std::int32_t pressing = 0;
};

// "accurate (v2, confidence 5)", "accurate at pressing offset +12 (v2, confidence 5)", "not
// accurate", "not in database", "not checked".
std::string DescribeVerdict(const AccurateRipVerdict& verdict);

// What was had of the database for this disc.
struct AccurateRipLookup {
  enum class State {
    kNotAsked,       // no response given or fetched (or the server unreachable): not checked
    kNotInDatabase,  // the server has no response for the disc
    kHave,           // the submissions of a response
  };
  State state = State::kNotAsked;
  std::vector<AccurateRipSubmission> submissions;
  std::string source;  // the file read or the address fetched; empty when not asked
};

// The verdict on the disc's track at `place` (0-based among all the disc's tracks, data tracks
// too, which is its entry in each submission) whose rip gave `sums` (none: not checked). A
// track that no submission holds with a confidence above 0 is not in the database, as is one
// past the entries; a match of v2 is preferred to one of v1.
AccurateRipVerdict CheckTrack(const AccurateRipLookup& lookup, std::size_t place,
                              const std::optional<console::AccurateRipSums>& sums);
