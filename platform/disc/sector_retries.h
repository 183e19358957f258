// Retries of sectors that do not read: a forwarding layer over any disc, in front of everything
// else (KELP's reads reach it first), that turns a failing raw read into reads sector by sector.
// A sector that fails is read again up to a budget of attempts (the failing read is the first);
// between attempts the drive reads elsewhere on the disc, more each time, so that what a drive's
// cache keeps of the sector (its failure included) is gone by the next attempt and the attempt
// reaches the disc. Neighbours that fail too are retried in the same rounds, so that one read
// elsewhere serves them all. A sector that reads is kept, and later reads of it take it from here;
// one that never reads is, when the run keeps going, given as silence (zeros) from then on, else
// its failure goes up as the drive gave it, naming it. Reads that fail for another reason than
// the medium (outside the disc, no disc, a refused request) are passed on as they are, and so is
// a failure where the reads elsewhere fail too (a file cut short, a drive gone).
// A read that succeeds with C2 error pointers on a sector (bytes the drive could not correct) has
// that sector read again alone, the same way, until each of its bytes holds a value two reads
// agree on, at least one of them without a pointer there; a sector that never settles keeps the
// values most reads gave and is told as uncertain, and so does one that reads the same three times
// from the disc itself (after the most read elsewhere) with its pointers still set, without the
// rest of its attempts (pointers that flag bytes that never change).
// Sectors the settings call suspect are settled so too, for drives that give no pointers.
// With an agreed read besides (the audio of an earlier read whose every sector but the suspect
// ones two reads agreed on), only the suspect sectors and a margin around them are read from the
// disc: every other sector of that read is taken from it, and the troubles count them. A margin
// sector the disc reads otherwise than the agreed read (a read that is not where the agreed one
// is) is told as uncertain.
// What the retries found is told in a SectorTroubles the caller holds, outside the reads' own
// statuses, so that a run's statuses and message boxes stay what they would be without it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "platform/disc/disc.h"
#include "platform/disc/disc_wrapper.h"
#include "platform/files/audio_file_frames.h"
#include "platform/result.h"
#include "platform/status.h"

namespace disc {

// The attempts a sector is given by default, and the most a setting may give.
constexpr std::uint32_t kDefaultSectorAttempts = 20;
constexpr std::uint32_t kMaxSectorAttempts = 1000;

// A number of attempts a sector: a whole number from 1 to kMaxSectorAttempts. Fails with a
// one-line reason for anything else.
platform::Result<std::uint32_t> ParseSectorAttempts(std::string_view text);

// Sectors first..last, inclusive.
struct SectorSpan {
  std::int32_t first = 0;
  std::int32_t last = 0;
};

// A list of sector ranges "F-L,F,F-L" (ascending or not); fails with a one-line reason.
platform::Result<std::vector<SectorSpan>> ParseSectorSpans(std::string_view text);

struct RetrySettings {
  std::uint32_t attempts = kDefaultSectorAttempts;  // reads of a failing sector, the failing one included
  bool keepGoing = false;  // a sector that never reads is given as silence instead of failing
  // Sectors known to read differently from read to read (where earlier reads of the range
  // disagreed): each is settled as a sector the C2 pointers flag, whether or not the drive flags it.
  std::vector<SectorSpan> suspects;
  // An agreed read of sectors from agreedFirst on (a 44.1 kHz WAV or FLAC file, 2352 bytes a
  // sector); empty: none. Taken only where there are suspect sectors.
  std::string agreedRead;
  std::int32_t agreedFirst = 0;
};

// SONDRIFT_AGREED_READ's value "FIRST,PATH" into settings' agreed read; fails with a one-line
// reason for anything else.
platform::Status ParseAgreedRead(std::string_view text, RetrySettings& settings);

// What the retries found so far, in sectors as they were asked for. Each list ascending, each
// sector once.
struct SectorTroubles {
  std::vector<std::int32_t> recovered;   // failed, then read within the budget
  std::vector<std::int32_t> unreadable;  // never read: silence when keeping going
  std::vector<std::int32_t> uncertain;   // flagged by C2 pointers, and no two reads agreed
  std::uint64_t retryReads = 0;          // reads the retries sent (reads elsewhere included)
  std::uint64_t agreedSectors = 0;       // sectors taken from the agreed read instead of the disc
  bool Empty() const { return recovered.empty() && unreadable.empty() && uncertain.empty(); }
};

class RetryingDisc final : public DiscWrapper {
 public:
  RetryingDisc(std::unique_ptr<Disc> disc, RetrySettings settings, std::shared_ptr<SectorTroubles> troubles);

  // As the disc behind it reads, with failing sectors retried as the header says.
  DriveStatus ReadSectors(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) override;

 private:
  // Sectors [first, end) into out, around the sectors known already.
  DriveStatus ReadSpan(std::int32_t first, std::int32_t end, std::span<std::uint8_t> out);
  // The failing sector `bad` and those after it (before `end`) that fail too: retried in rounds.
  // Returns the failure to pass up, or ok when every one of them read or is given as silence.
  DriveStatus Recover(std::int32_t bad, std::int32_t end, DriveStatus failure);
  // Tells as uncertain each margin sector of a good read [first, first + count) that differs from
  // the agreed read.
  void CheckMargins(std::int32_t first, std::uint32_t count, std::span<const std::uint8_t> out);
  // Settles each sector of a good read [first, first + count) into out that its C2 pointers flag.
  void SettleFlagged(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out);
  // A sector being settled: where it is, where its bytes go, and its reads so far.
  struct Unsettled;
  // Reads the sectors of `group` (at most kRunSectors apart) again, as one read a round with reads
  // elsewhere between, until each one's bytes settle, into their places.
  void Settle(std::vector<Unsettled>& group);
  // Reads `sectors` sectors away from `near`, on from where the last such read ended, going past
  // sectors that fail; false when it read none (the disc fails there too).
  bool ReadElsewhere(std::int32_t near, std::uint32_t sectors);
  // Copies what is known of sector `lsn` into out (a sector's bytes); false when nothing is (an
  // agreed read that fails to read is no longer taken).
  bool FillKnown(std::int32_t lsn, std::span<std::uint8_t> out);
  bool Suspect(std::int32_t lsn) const;
  bool Known(std::int32_t lsn) const {
    return kept_.count(lsn) != 0 || silent_.count(lsn) != 0 || failed_.count(lsn) != 0 || Agreed(lsn);
  }
  // Whether sector `lsn` is taken from the agreed read: one of its sectors, away from the suspects.
  bool Agreed(std::int32_t lsn) const;
  void Keep(std::int32_t lsn, std::span<const std::uint8_t> bytes);

  RetrySettings settings_;
  std::shared_ptr<SectorTroubles> troubles_;
  std::map<std::int32_t, std::vector<std::uint8_t>> kept_;  // sectors read after failing
  std::set<std::int32_t> silent_;                           // sectors given as silence
  std::map<std::int32_t, DriveError> failed_;               // sectors that never read, not kept going
  std::optional<std::int32_t> leadOut_;                     // of the disc, once asked
  std::int64_t elsewhere_ = -1;                             // where the next read elsewhere starts
  std::vector<std::uint8_t> scratch_;
  std::unique_ptr<files::AudioFileFrames> agreed_;  // the agreed read, while it reads
  std::int32_t agreedEnd_ = 0;                      // the sector after its last
  std::vector<bool> agreedTaken_;                   // of its sectors, those taken so far
};

// `disc` behind the retries of `settings`, which tell `troubles` what they found.
std::unique_ptr<Disc> WrapInRetries(std::unique_ptr<Disc> disc, RetrySettings settings,
                                    std::shared_ptr<SectorTroubles> troubles);

}  // namespace disc
