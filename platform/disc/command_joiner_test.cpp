#include "platform/disc/command_joiner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/disc/testing/fake_disc.h"

namespace disc {
namespace {

using testing::FakeSectorByte;

constexpr std::int32_t kLeadOut = 5000;
constexpr std::int64_t kSector = 2352;

// A drive over the fake disc's stream: each command lands where `place` says (bytes after the
// asked sector's first byte), commands of more than `limit` sectors are refused, and sectors in
// `silent` hold digital silence.
struct ScriptedDrive {
  std::function<std::int64_t(int command, std::int32_t first)> place = [](int, std::int32_t) { return 0; };
  std::uint32_t limit = 1000;
  std::pair<std::int32_t, std::int32_t> silent{-1, -1};
  std::optional<std::int32_t> failing;
  // The failing sector fails the commands whose bytes, where they land, reach it (as a drive's
  // do), not those that ask for it.
  bool failsWhereItLands = false;
  std::vector<std::pair<std::int32_t, std::uint32_t>> sent;
  std::size_t refused = 0;
  // With it, every command gives C2 pointers: a bit for each byte it delivers, set where the
  // stream byte it delivers there is flagged.
  std::function<bool(std::int64_t at)> flagged;
  std::vector<std::uint8_t> pointers;  // of the latest command

  // The stream's bytes from `from` into out: the disc's, made once (the drives of the wandering
  // tests send thousands of commands), zeros outside it and in the silent sectors.
  void Fill(std::int64_t from, std::span<std::uint8_t> out) const {
    static const std::vector<std::uint8_t> disc = [] {
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kLeadOut * kSector));
      for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = FakeSectorByte(static_cast<std::int32_t>(k / kSector), static_cast<std::uint32_t>(k % kSector));
      return bytes;
    }();
    for (std::size_t k = 0; k < out.size();) {
      const std::int64_t at = from + static_cast<std::int64_t>(k);
      const std::int64_t sector = at >= 0 ? at / kSector : -1;
      // To the end of this sector (or, before the disc, of the bytes before it).
      const std::int64_t end = sector >= 0 ? (sector + 1) * kSector : 0;
      const std::size_t n = std::min<std::size_t>(out.size() - k, static_cast<std::size_t>(end - at));
      if (sector < 0 || sector >= kLeadOut || (sector >= silent.first && sector <= silent.second))
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(k), n, std::uint8_t{0});
      else
        std::copy_n(disc.begin() + at, n, out.begin() + static_cast<std::ptrdiff_t>(k));
      k += n;
    }
  }
  std::vector<std::uint8_t> Stream(std::int64_t from, std::size_t bytes) const {
    std::vector<std::uint8_t> out(bytes);
    Fill(from, out);
    return out;
  }
  DriveStatus operator()(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) {
    if (count > limit) {
      ++refused;
      return DriveError::kBadRequestLength;
    }
    const int command = static_cast<int>(sent.size());
    sent.emplace_back(first, count);
    const std::int64_t from = std::int64_t{first} * kSector + place(command, first);
    const std::int64_t low = failsWhereItLands ? from : std::int64_t{first} * kSector;
    const std::int64_t high = low + std::int64_t{count} * kSector;  // past the last byte
    if (failing && *failing * kSector < high && (*failing + 1) * kSector > low)
      return DriveStatus(DriveError::kReadFault, *failing);
    Fill(from, out.first(count * kSector));
    pointers = flagged ? PointersOf(from, count * kSector) : std::vector<std::uint8_t>();
    return DriveStatus::Ok();
  }
  // The pointers of `bytes` stream bytes from `from` on.
  std::vector<std::uint8_t> PointersOf(std::int64_t from, std::size_t bytes) const {
    std::vector<std::uint8_t> bits(bytes / 8, 0);
    for (std::size_t k = 0; k < bytes; ++k)
      if (flagged(from + static_cast<std::int64_t>(k))) bits[k / 8] |= static_cast<std::uint8_t>(0x80 >> (k % 8));
    return bits;
  }
};

struct Outcome {
  DriveStatus status;
  std::vector<std::uint8_t> bytes;
  std::uint32_t limit;
};

// A read through the joiner of a drive with these habits (which the read adds to).
Outcome ReadThrough(ScriptedDrive& drive, DriveHabits& habits, std::int32_t first, std::uint32_t count, bool prove) {
  Outcome o{DriveStatus::Ok(), std::vector<std::uint8_t>(count * kSector), habits.maxSectors};
  CommandJoiner joiner(std::ref(drive), habits, kLeadOut);
  JoinedStream stream;
  o.status = prove ? joiner.ReadProvingStart(first, count, o.bytes, stream) : joiner.Read(first, count, o.bytes);
  o.limit = habits.maxSectors;
  EXPECT_EQ(joiner.commands(), drive.sent.size() + drive.refused);
  return o;
}

Outcome ReadThrough(ScriptedDrive& drive, std::uint32_t maxSectors, std::int32_t first, std::uint32_t count, bool prove) {
  DriveHabits habits{maxSectors};
  return ReadThrough(drive, habits, first, count, prove);
}

// Where `bytes` lie in the stream, searched within +-reach bytes of `from`; nullopt when nowhere.
std::optional<std::int64_t> ShiftOf(const ScriptedDrive& drive, const std::vector<std::uint8_t>& bytes, std::int64_t from,
                                    std::int64_t reach) {
  for (std::int64_t s = -reach; s <= reach; s += 4)
    if (drive.Stream(from + s, bytes.size()) == bytes) return s;
  return std::nullopt;
}

TEST(CommandJoiner, ARunTheHostTakesIsOneCommand) {
  ScriptedDrive drive;
  drive.place = [](int, std::int32_t) { return 40; };
  const Outcome o = ReadThrough(drive, 256, 1000, 222, false);
  ASSERT_TRUE(o.status.ok());
  EXPECT_EQ(drive.sent, (std::vector<std::pair<std::int32_t, std::uint32_t>>{{1000, 222}}));
  EXPECT_EQ(o.bytes, drive.Stream(1000 * kSector + 40, 222 * kSector));
}

TEST(CommandJoiner, CommandsThatLandApartAreJoinedIntoTheStreamOfTheFirst) {
  // Every command lands elsewhere (jitter of up to 250 samples, now and then a slip of 1 to 3
  // sectors): the run is the stream from where the first command began, without a gap or a
  // repeat, whatever the host takes a command.
  struct Case {
    const char* what;
    std::uint32_t limit;
    std::int64_t jitter;  // bytes
    int slipEvery;        // 0: none
  };
  for (const Case& c : {Case{"exact, 16 a command", 16, 0, 0}, Case{"+-8 samples, 25 a command", 25, 32, 0},
                        Case{"+-250 samples, 16 a command", 16, 1000, 0}, Case{"+-250 samples, 2 a command", 2, 1000, 0},
                        Case{"slips, 16 a command", 16, 1000, 5}, Case{"slips, 7 a command", 7, 200, 3}}) {
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
      ScriptedDrive drive;
      drive.limit = c.limit;
      std::mt19937_64 random(seed);
      drive.place = [&](int command, std::int32_t) {
        std::int64_t e = c.jitter ? 4 * (static_cast<std::int64_t>(random() % (c.jitter / 2 + 1)) - c.jitter / 4) : 0;
        if (c.slipEvery && command > 0 && command % c.slipEvery == 0) e += kSector * (1 + static_cast<std::int64_t>(random() % 3)) * (random() % 2 ? 1 : -1);
        return e;
      };
      std::int64_t firstPlace = 0;
      const auto place = drive.place;
      drive.place = [&](int command, std::int32_t first) {
        const std::int64_t e = place(command, first);
        if (command == 0) firstPlace = e;
        return e;
      };
      const Outcome o = ReadThrough(drive, 256, 1500, 222, false);
      ASSERT_TRUE(o.status.ok()) << c.what << " seed " << seed;
      EXPECT_LE(o.limit, c.limit) << c.what;
      const std::vector<std::uint8_t> want = drive.Stream(1500 * kSector + firstPlace, 222 * kSector);
      std::size_t at = 0;
      while (at < want.size() && o.bytes[at] == want[at]) ++at;
      EXPECT_EQ(at, want.size()) << c.what << " seed " << seed;
    }
  }
}

TEST(CommandJoiner, TheHostsLimitIsFoundOnceAndKept) {
  ScriptedDrive drive;
  drive.limit = 40;
  const Outcome o = ReadThrough(drive, 256, 100, 200, false);
  ASSERT_TRUE(o.status.ok());
  EXPECT_EQ(o.limit, 25u);  // 200, 100, 50 refused
  EXPECT_EQ(o.bytes, drive.Stream(100 * kSector, 200 * kSector));
  for (const auto& [first, count] : drive.sent) EXPECT_LE(count, 32u);
}

TEST(CommandJoiner, ACommandThatNeverJoinsFailsAfterFourLaddersAndADeviceErrorAtOnce) {
  // Every command after the first lands 40 sectors off. The first, read again once the ladders
  // end, lands where it did (then the run fails at once) or, on a drive whose first command
  // lands elsewhere each time, somewhere new (then it is read three times in all).
  struct Case {
    const char* what;
    std::function<std::int64_t(int command, std::int32_t first)> place;
    std::size_t commands;
  };
  for (const Case& c : {Case{"the first lands where it did", [](int, std::int32_t first) { return first == 1000 ? 0 : 40 * kSector; }, 1 + 32 + 1},
                        Case{"the first lands anew", [](int command, std::int32_t first) {
                               return first == 1000 ? command * 3 * kSector : 40 * kSector;
                             }, 3 * (1 + 32)}}) {
    ScriptedDrive drive;
    drive.limit = 16;
    drive.place = c.place;
    const Outcome lost = ReadThrough(drive, 16, 1000, 40, false);
    EXPECT_EQ(lost.status, DriveStatus(DriveError::kReadFault)) << c.what;
    EXPECT_EQ(drive.sent.size(), c.commands) << c.what;
  }
  ScriptedDrive failing;
  failing.limit = 16;
  failing.failing = 1020;
  const Outcome error = ReadThrough(failing, 16, 1000, 40, false);
  EXPECT_EQ(error.status, DriveStatus(DriveError::kReadFault));
  EXPECT_EQ(error.status.failedSector(), 1020);
  EXPECT_EQ(failing.sent.size(), 2u);
}

TEST(CommandJoiner, AFirstCommandThatSlippedIsReadAgain) {
  // The host takes 16 sectors a command; the run's first command slipped by whole sectors, every
  // later one lands exactly. A slip of two or three sectors leaves no later command that joins
  // the first: once the ladders end, the first command is sent again, lands where the disc is,
  // and the run is the disc's. A slip of one sector joins as it is (the first command's stream,
  // read no further), and a proven start puts every slip right.
  struct Case {
    std::int64_t slip;  // sectors
    bool prove;
    bool readAgain;  // whether the first command is sent twice
  };
  for (const Case& c : {Case{3, false, true}, Case{-3, false, true}, Case{2, false, true}, Case{-2, false, true},
                        Case{1, false, false}, Case{-1, false, false}, Case{3, true, true}, Case{-3, true, true},
                        Case{2, true, true}, Case{-1, true, false}}) {
    const std::string what = std::to_string(c.slip) + (c.prove ? " sectors, proven" : " sectors");
    ScriptedDrive drive;
    drive.limit = 16;
    drive.place = [&](int command, std::int32_t) { return command == 0 ? c.slip * kSector : 0; };
    const Outcome o = ReadThrough(drive, 16, 2000, 40, c.prove);
    if (!o.status.ok()) {
      ADD_FAILURE() << what << ": not read";
      continue;
    }
    const std::int64_t from = 2000 * kSector + (c.prove || c.readAgain ? 0 : c.slip * kSector);
    EXPECT_TRUE(o.bytes == drive.Stream(from, 40 * kSector)) << what;
    const auto anchors = std::count(drive.sent.begin(), drive.sent.end(), std::pair<std::int32_t, std::uint32_t>{2000, 16});
    EXPECT_EQ(anchors, c.readAgain ? 2 : 1) << what;
  }
}

TEST(CommandJoiner, SilenceJoinsWhereTheDiscContinues) {
  // The data before the join is digital silence, which matches anywhere: the join is where an
  // undisplaced command puts it, so the music after the silence continues at its place.
  ScriptedDrive drive;
  drive.limit = 10;
  drive.silent = {1005, 1012};
  const Outcome o = ReadThrough(drive, 10, 1000, 30, false);
  ASSERT_TRUE(o.status.ok());
  EXPECT_EQ(o.bytes, drive.Stream(1000 * kSector, 30 * kSector));
}

TEST(CommandJoiner, TheStartOfARangeIsWhereTheReadsLand) {
  // The first read of a range slipped or landed elsewhere; short reads from a few sectors before
  // reach its start: the run starts where the drive lands (slips left out), and continues from
  // there. A drive known to be exact proves a start in one more read, an unknown one in four.
  struct Case {
    const char* what;
    std::vector<std::int64_t> places;  // of the commands in order; later ones 0
    bool knownExact;
    std::size_t commands;
  };
  for (const Case& c : {Case{"an exact drive, nothing known of it", {}, false, 5},
                        Case{"an exact drive, known to be one", {}, true, 2},
                        Case{"the first read slipped two sectors early", {-2 * kSector}, false, 7},
                        Case{"the first read slipped, the next strayed", {3 * kSector, 400}, false, 10},
                        Case{"a slipped proof read is left out", {0, 4 * kSector + 8}, false, 6},
                        Case{"the first 40 samples late", {160}, false, 9},
                        Case{"the first 40 samples early", {-160}, true, 10},
                        Case{"silence at the start, the first read two sectors late", {2 * kSector}, false, 6}}) {
    ScriptedDrive drive;
    if (std::string(c.what).starts_with("silence")) drive.silent = {1990, 2004};
    drive.place = [&](int command, std::int32_t) {
      return static_cast<std::size_t>(command) < c.places.size() ? c.places[static_cast<std::size_t>(command)] : 0;
    };
    DriveHabits habits{256};
    habits.exact = c.knownExact;
    const Outcome o = ReadThrough(drive, habits, 2000, 100, true);
    ASSERT_TRUE(o.status.ok()) << c.what;
    EXPECT_TRUE(o.bytes == drive.Stream(2000 * kSector, 100 * kSector)) << c.what;
    EXPECT_EQ(drive.sent.size(), c.commands) << c.what;
  }
}

TEST(CommandJoiner, ADriveThatWandersEvenlyReadsFromItsTrueStart) {
  // Every command lands elsewhere, drawn evenly within +-S samples, now and then a slip of a
  // sector or more: the run is the disc's stream from the range's true first byte, at the
  // disc's start too (where the reads from elsewhere begin at sector 0), for a short run, and
  // on a drive already known to wander. The cost stays near six reads a place of the spread.
  struct Case {
    std::int64_t samples;
    int slipEvery;  // 0: none
    std::int32_t first;
    std::uint32_t count;
    std::size_t mostCommands;
  };
  for (const Case& c : {Case{8, 0, 3000, 100, 400}, Case{8, 0, 0, 60, 400}, Case{8, 0, 1, 1, 400}, Case{8, 30, 2, 60, 400},
                        Case{250, 0, 3000, 100, 7000}, Case{250, 0, 0, 60, 7000}, Case{250, 50, 2, 60, 7000}}) {
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
      ScriptedDrive drive;
      std::mt19937_64 random(seed);
      drive.place = [&](int command, std::int32_t) {
        std::int64_t e = 4 * (static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(2 * c.samples + 1)) - c.samples);
        if (c.slipEvery && command % c.slipEvery == 1) e += kSector * (1 + static_cast<std::int64_t>(random() % 3)) * (random() % 2 ? 1 : -1);
        return e;
      };
      DriveHabits habits{256};
      for (const bool again : {false, true}) {
        const std::string what = std::to_string(c.samples) + " at " + std::to_string(c.first) + " seed " +
                                 std::to_string(seed) + (again ? ", known to wander" : "");
        drive.sent.clear();
        const Outcome o = ReadThrough(drive, habits, c.first, c.count, true);
        ASSERT_TRUE(o.status.ok()) << what;
        EXPECT_TRUE(o.bytes == drive.Stream(std::int64_t{c.first} * kSector, c.count * kSector)) << what;
        EXPECT_LE(drive.sent.size(), c.mostCommands) << what;
        EXPECT_TRUE(habits.wanders) << what;
      }
    }
  }
}

TEST(CommandJoiner, C2PointersTravelWithTheBytesTheyFlag) {
  // Scattered stream bytes come flagged by every command that delivers them: however the run was
  // put together (one command, commands joined across jitter and slips, a start proven from
  // other reads, a read continuing the stream), its pointers flag exactly its bytes that were.
  struct Case {
    const char* what;
    std::uint32_t limit;
    std::int64_t jitter;  // bytes, every command after the first
    std::int64_t firstPlace;
    bool prove;
  };
  for (const Case& c : {Case{"one command", 256, 0, 40, false}, Case{"joined, 16 a command, +-250 samples", 16, 1000, 0, false},
                        Case{"joined, 7 a command, slips", 7, 3 * kSector, 0, false},
                        Case{"the first read slipped two sectors early", 256, 0, -2 * kSector, true},
                        Case{"40 samples late, proven, then joined", 16, 400, 160, true}}) {
    ScriptedDrive drive;
    drive.limit = c.limit;
    drive.flagged = [](std::int64_t at) { return (static_cast<std::uint64_t>(at) * 2654435761u) % 1009 == 0; };
    std::mt19937_64 random(7);
    drive.place = [&](int command, std::int32_t) {
      if (command == 0) return c.firstPlace;
      return c.jitter ? 4 * (static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(c.jitter / 2 + 1)) - c.jitter / 4) : 0;
    };
    DriveHabits habits{256};
    CommandJoiner joiner(std::ref(drive), habits, kLeadOut, [&drive] { return std::span<const std::uint8_t>(drive.pointers); });
    JoinedStream stream;
    std::vector<std::uint8_t> bytes(40 * kSector);
    ASSERT_TRUE((c.prove ? joiner.ReadProvingStart(2000, 40, bytes, stream) : joiner.Read(2000, 40, bytes)).ok()) << c.what;
    const std::optional<std::int64_t> shift = ShiftOf(drive, bytes, 2000 * kSector, 1200);
    ASSERT_TRUE(shift) << c.what << ": not continuous";
    EXPECT_TRUE(std::vector<std::uint8_t>(joiner.C2Pointers().begin(), joiner.C2Pointers().end()) ==
                drive.PointersOf(2000 * kSector + *shift, bytes.size()))
        << c.what;
    if (!c.prove) continue;
    // The next read continues the stream: its pointers still stand where its bytes came from.
    std::vector<std::uint8_t> next(20 * kSector);
    ASSERT_TRUE(joiner.ReadContinuing(stream, 2040, 20, next).ok()) << c.what;
    ASSERT_EQ(ShiftOf(drive, next, 2040 * kSector, 1200), shift) << c.what;
    EXPECT_TRUE(std::vector<std::uint8_t>(joiner.C2Pointers().begin(), joiner.C2Pointers().end()) ==
                drive.PointersOf(2040 * kSector + *shift, next.size()))
        << c.what;
  }
  // A drive that gives none: none for the run.
  ScriptedDrive plain;
  plain.limit = 16;
  DriveHabits habits{256};
  CommandJoiner joiner(std::ref(plain), habits, kLeadOut, [&plain] { return std::span<const std::uint8_t>(plain.pointers); });
  std::vector<std::uint8_t> bytes(40 * kSector);
  ASSERT_TRUE(joiner.Read(1000, 40, bytes).ok());
  EXPECT_TRUE(joiner.C2Pointers().empty());
}

}  // namespace
}  // namespace disc

namespace disc {
namespace {

TEST(CommandJoiner, AProofReadThatFailsKeepsLaterProofsOffTheSectorThatFailed) {
  // A sector that never reads just before or just after a run: the run reads exactly, and the
  // proofs send one failing read, then none (nothing before the run reads) or ones that stop
  // short of the sector.
  struct Case {
    const char* what;
    std::int32_t failing, first;
    std::uint32_t count;
    std::size_t failingSends;  // of the commands sent, those that reach the failing sector
  };
  for (const Case& c : {Case{"the sector just before", 1999, 2000, 1, 1}, Case{"three sectors before", 1997, 2000, 5, 1},
                        Case{"the sector just after", 2001, 2000, 1, 1}}) {
    ScriptedDrive drive;
    drive.failing = c.failing;
    const Outcome o = ReadThrough(drive, 256, c.first, c.count, true);
    ASSERT_TRUE(o.status.ok()) << c.what;
    EXPECT_TRUE(o.bytes == drive.Stream(std::int64_t{c.first} * kSector, c.count * kSector)) << c.what;
    const auto reaches = [&](const std::pair<std::int32_t, std::uint32_t>& s) {
      return s.first <= c.failing && c.failing < s.first + static_cast<std::int32_t>(s.second);
    };
    EXPECT_EQ(static_cast<std::size_t>(std::count_if(drive.sent.begin(), drive.sent.end(), reaches)), c.failingSends) << c.what;
  }
}

TEST(CommandJoiner, ARunNextToASectorThatNeverReadsLiesWhereTheDiscHasIt) {
  // A drive that wanders: the reads that reach the bad sector fail, so those of the run's first
  // sectors that come back began late. The run is the disc's, but for bytes its C2 pointers flag
  // (no read held them in place), all within its first sector.
  struct Case {
    std::int64_t samples;  // the drive lands within +-samples
    std::int32_t failing;
    std::uint32_t count;
  };
  for (const Case& c : {Case{8, 1999, 1}, Case{8, 1999, 25}, Case{8, 1998, 25}, Case{250, 1999, 1}, Case{250, 1999, 25},
                        Case{250, 1998, 25}}) {
    for (const unsigned seed : {1u, 2u}) {
      const std::string what = "+-" + std::to_string(c.samples) + " failing " + std::to_string(c.failing) + " count " +
                               std::to_string(c.count) + " seed " + std::to_string(seed);
      std::mt19937 random(seed);
      ScriptedDrive drive;
      drive.failing = c.failing;
      drive.failsWhereItLands = true;
      drive.place = [&](int, std::int32_t) {
        return 4 * (static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(2 * c.samples + 1)) - c.samples);
      };
      DriveHabits habits{256};
      habits.wanders = true;
      habits.widestSpread = 2 * c.samples;
      CommandJoiner joiner(std::ref(drive), habits, kLeadOut);
      JoinedStream stream;
      std::vector<std::uint8_t> out(c.count * kSector);
      ASSERT_TRUE(joiner.ReadProvingStart(2000, c.count, out, stream).ok()) << what;
      const std::vector<std::uint8_t> disc = drive.Stream(2000 * kSector, out.size());
      const std::span<const std::uint8_t> c2 = joiner.C2Pointers();
      std::size_t wrong = 0, flaggedPastFirst = 0;
      for (std::size_t k = 0; k < out.size(); ++k) {
        const bool flagged = !c2.empty() && (c2[k / 8] >> (7 - k % 8)) & 1;
        wrong += out[k] != disc[k] && !flagged;
        flaggedPastFirst += flagged && k >= static_cast<std::size_t>(kSector);
      }
      EXPECT_EQ(wrong, 0u) << what << ": bytes not the disc's and not flagged";
      EXPECT_EQ(flaggedPastFirst, 0u) << what;
    }
  }
}

}  // namespace
}  // namespace disc
