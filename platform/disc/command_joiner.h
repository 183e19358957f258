// Joined drive commands: a drive positions each READ CD on its own, a few samples off (jitter)
// or whole sectors off (a slip), so the audio of two commands sent one after the other need not
// continue each other. This reader hands over a run of sectors that is one continuous stream
// whatever each command did:
// - a run the host takes in one command is one command;
// - a longer one is read as commands of the most sectors the host takes, each asked from one
//   sector before where the data so far ends, and joined where its bytes repeat the data's last
//   ones (searched outward from where a drive that kept its position puts them, so that a place
//   that matches in many, such as digital silence, joins where the disc continues); a command
//   that cannot be joined is sent again displaced by d = 0, -1, +1, +2, -2, -3, +3, +4 sectors,
//   that ladder four times at most, before the run fails (kReadFault); a displaced re-read that
//   fails is passed over, a command of the sectors asked that fails ends the run with its status;
//   where it is the run's first command that nothing joins, that one may have slipped: it is sent
//   again (twice at most) and the run joined onto the new reading, unless it lands as before;
// - a run whose start must be proven (the first of a range, which nothing before it joins) is
//   read again from elsewhere: short commands from 2 to 5 sectors earlier that reach its first
//   bytes that are not silence (within 20 sectors), each giving where it puts them against the
//   first read. Where those places settle (start_estimate.h: the centre of their spread, slips
//   left out) is where the first read began; the run is taken from the true start and joined on.
//   A proof read that fails keeps the later ones off the sector that failed: they start two
//   after it (so that no displacement carries them into it and only reads displaced away from
//   it come back), or end before it.
// - a run that starts next to a sector that never reads (it, or the one before, fails), on a
//   drive that wanders, is taken from reads that cannot reach that sector: a run from a few
//   sectors on, its start proven from reads that keep off it, and reads from the run's first
//   sector joined to that proven stream by overlap, the one that began earliest kept (reads
//   that reach the bad sector fail, so those that come back began late). The first bytes no such
//   read holds are zeros, flagged in the run's C2 pointers, for the retries to read again or to
//   tell as uncertain. On a drive that keeps its place the first read stands.
// A drive that keeps its position from command to command reads exactly as it would command by
// command, its start proven by four more short reads at the drive's first range, one once it has
// shown itself exact.
// A drive whose position wanders on every command is read from its true start as far as its
// wandering is even and bounded (the estimate's assumptions); it costs about six short reads for
// every sample of the spread at the start of each range.
// Where the drive gives C2 error pointers with a command, they travel with its bytes: the run's
// pointers flag exactly the bytes that came flagged, wherever joins and the proven start put them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/disc/disc.h"
#include "platform/disc/start_estimate.h"

namespace disc {

// One drive command: `count` raw sectors from `first` into out (count x 2352 bytes). A host
// that refuses a command of that many sectors answers kBadRequestLength, and fewer are sent.
using DriveCommand = std::function<DriveStatus(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out)>;
// The C2 error pointers of the command just sent, when it succeeded: kRawSectorBytes / 8 bytes a
// sector, a bit for each byte (the first in bit 7); empty when the drive gave none.
using CommandPointers = std::function<std::span<const std::uint8_t>()>;

// Where `tail` (data read before) recurs in `read`: the read's byte q such that the bytes before
// q equal the end of `tail` (at least 256 of them, at most 2352, fewer where q or tail is
// shorter than 256), searched at q0, q0 + 4, q0 - 4, q0 + 8, ... within plus or minus `reach`;
// nullopt when nowhere.
std::optional<std::int64_t> FindJoin(std::span<const std::uint8_t> read, std::span<const std::uint8_t> tail,
                                      std::int64_t q0, std::int64_t reach);

// The stream a drive's reads have joined so far: its first byte stands for the first byte of
// sector nominalFirst (in the place the proven start gave it), the rest follows without a gap.
struct JoinedStream {
  std::int64_t nominalFirst = 0;
  std::vector<std::uint8_t> bytes;
  // One a byte of `bytes`, 1 where the drive flagged it in its C2 pointers; empty while no
  // command of the stream gave pointers.
  std::vector<std::uint8_t> flags;
  std::int64_t NominalEnd() const { return nominalFirst * 2352 + static_cast<std::int64_t>(bytes.size()); }
  // Whether a read of sectors from `first` continues it: it starts within the stream, or at
  // most `nearby` sectors past its end.
  bool Continues(std::int32_t first, std::int32_t nearby) const {
    return first >= nominalFirst && std::int64_t{first} * 2352 <= NominalEnd() + std::int64_t{nearby} * 2352;
  }
};

class CommandJoiner {
 public:
  // `habits` is what the drive has shown so far, kept by its owner from read to read: what one
  // command may ask for (at least 1), lowered for good when the host refuses a command, and how
  // its commands land, which the proofs of a range's start go by and add to; `end` the sector no
  // command may reach (the session's lead-out); `pointers`, where the drive gives C2 pointers,
  // those of each command sent.
  CommandJoiner(DriveCommand send, DriveHabits& habits, std::int32_t end, CommandPointers pointers = {})
      : send_(std::move(send)), pointers_(std::move(pointers)), habits_(habits), end_(end) {}

  // Sectors [first, first + count) as one continuous stream, into out (count x 2352 bytes).
  DriveStatus Read(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out);
  // The same with its start proven as the header says; `stream` then holds the read's last
  // sectors, for reads that continue it.
  DriveStatus ReadProvingStart(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out,
                               JoinedStream& stream);
  // Sectors [first, first + count) of `stream` (which Continues there), read on and joined as
  // far as they reach, so that every read of a range lies where its proven start put the first:
  // the drive's later commands, wherever they land, read as an exact drive's would.
  DriveStatus ReadContinuing(JoinedStream& stream, std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out);

  // The commands sent so far (re-reads included).
  std::uint32_t commands() const { return commands_; }
  // The C2 pointers of the run the latest read that succeeded handed over, kRawSectorBytes / 8
  // bytes a sector, each bit for the byte of the run it stands at; empty when no command of the
  // run gave any (zeros for the bytes of commands that gave none, where others did).
  std::span<const std::uint8_t> C2Pointers() const { return c2_; }

  // The bytes of one command and their flags (as JoinedStream's; empty when it gave none).
  struct CommandRead {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> flags;
  };

 private:
  // A read of a range's start from elsewhere: its place of the start against the first read's
  // (samples), where it was asked from, and its bytes.
  struct ProofRead {
    std::int64_t relative = 0;
    std::int32_t at = 0;
    CommandRead read;
  };

  DriveStatus Send(std::int32_t first, std::uint32_t count, CommandRead& out);
  // Makes the pointers of the command just sent (of `count` sectors) the run's: a copy, or none
  // when the drive gave none.
  void TakePointers(std::uint32_t count);
  // Reads on from where `joined` ends until it reaches nominal byte `end`; `lost`, where given,
  // is set when a command's ladders end without a join.
  DriveStatus Extend(JoinedStream& joined, std::int64_t end, bool* lost = nullptr);
  // Sectors [first, first + count) into `joined`: the first command, and the rest joined onto it.
  // Where no later command joins the first, the first is sent again (three readings in all) and
  // the rest joined onto the new reading; one that lands where the last did ends the run.
  DriveStatus JoinOntoFirst(JoinedStream& joined, std::int32_t first, std::uint32_t count);
  // Appends what `read` (asked from sector `at`) holds past joined's end, if it joins within
  // `reach` bytes of where it should; whether it joined. A join part of a sector off tells that
  // the drive wanders.
  bool Append(JoinedStream& joined, const CommandRead& read, std::int32_t at, std::int64_t reach);
  // Reads the start of a run (its first read `firstRead`, from sector `first`) from elsewhere
  // until their places settle: the first read's sample that is the run's true first (negative
  // where the first read began late), and the lowest proof read that is no slip (none when none
  // is). What the reads showed of the drive goes into its habits.
  std::int64_t ProveStart(std::int32_t first, std::span<const std::uint8_t> firstRead, std::optional<ProofRead>& lowest);
  // The run's first bytes from `proof`, the first read joined on where it began `shift` bytes
  // late, into `joined`; false where the proof read does not reach them or disagrees.
  static bool StartFromProof(JoinedStream& joined, const ProofRead& proof, std::int64_t shift, const CommandRead& firstRead);
  // Where another read, asked from sector `at`, puts `head` (bytes from headAt on of a read from
  // sector `first`): its displacement in bytes from that read's, or nullopt when it holds no
  // sign of it.
  // The run [first, first + count) next to `bad`, a sector that never reads, as the header says.
  DriveStatus ReadAfterDamage(std::int32_t bad, std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out,
                              JoinedStream& stream);
  static std::optional<std::int64_t> Relative(const std::vector<std::uint8_t>& read, std::int32_t at,
                                              std::span<const std::uint8_t> head, std::int64_t headAt,
                                              std::int32_t first);

  DriveCommand send_;
  CommandPointers pointers_;
  DriveHabits& habits_;
  std::int32_t end_;
  std::uint32_t commands_ = 0;
  std::vector<std::uint8_t> c2_;
  // Set by ProveStart: a sector that failed a proof read too close before the run for the
  // later ones to keep off it.
  std::optional<std::int32_t> blocked_;
};

}  // namespace disc
