// Pregaps from the Q channel: frames decoded only when their CRC and numbers hold; each track's
// index 0 found where a disc's Q puts it (none, a pregap of one sector, of two seconds, track 1's
// from sector 0, a session's first track after the gap), past catalog and ISRC frames and frames
// a drive read wrong, in few reads.
#include "platform/disc/libcdio/subchannel_q.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace disc {
namespace {

std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>(v / 10 << 4 | v % 10); }

std::uint16_t Crc(const std::uint8_t* bytes) {
  std::uint16_t crc = 0;
  for (int i = 0; i < 10; ++i) {
    crc = static_cast<std::uint16_t>(crc ^ bytes[i] << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
  }
  return static_cast<std::uint16_t>(~crc);
}

// A formatted Q frame: a position (adr 1) of `track` and `index` at `sector`, or another ADR.
std::vector<std::uint8_t> Frame(int adr, int track, int index, std::int32_t sector, std::uint8_t control = 0) {
  std::vector<std::uint8_t> q(kFormattedQBytes);
  q[0] = static_cast<std::uint8_t>(control << 4 | adr);
  q[1] = Bcd(track);
  q[2] = Bcd(index);
  const std::int32_t abs = sector + 150;
  q[7] = Bcd(abs / 4500);
  q[8] = Bcd(abs / 75 % 60);
  q[9] = Bcd(abs % 75);
  const std::uint16_t crc = Crc(q.data());
  q[10] = static_cast<std::uint8_t>(crc >> 8);
  q[11] = static_cast<std::uint8_t>(crc);
  return q;
}

TEST(DecodeQPosition, TakesPositionsWithTheirCrcAndRefusesTheRest) {
  const std::optional<QPosition> p = DecodeQPosition(Frame(1, 12, 0, 183000, 1));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->track, 12);
  EXPECT_EQ(p->index, 0);
  EXPECT_EQ(p->sector, 183000);
  EXPECT_EQ(p->control, 1);  // pre-emphasis
  std::vector<std::uint8_t> flipped = Frame(1, 2, 1, 5000);
  flipped[8] ^= 0x01;
  std::vector<std::uint8_t> notBcd = Frame(1, 2, 1, 5000);
  notBcd[1] = 0x1A;
  const std::uint16_t crc = Crc(notBcd.data());
  notBcd[10] = static_cast<std::uint8_t>(crc >> 8), notBcd[11] = static_cast<std::uint8_t>(crc);
  for (const auto& frame : {Frame(2, 2, 1, 5000), Frame(3, 2, 1, 5000), flipped, notBcd,
                            std::vector<std::uint8_t>(kFormattedQBytes)})
    EXPECT_FALSE(DecodeQPosition(frame));
}

// A disc's Q: each track from its pregap start on; catalog frames where (sector + 150) % 100 is
// 25, ISRC frames at 75 in a track (not in a pregap), and the sectors in `garbled` read wrong
// (bad CRC) the first time.
struct FakeQ {
  TableOfContents toc;
  std::vector<std::int32_t> pregaps;
  std::set<std::int32_t> garbled;
  std::int32_t unreadableFrom = -1, unreadableTo = -1;  // a session gap
  int reads = 0;

  std::vector<std::uint8_t> Read(std::int32_t first, std::uint32_t count) {
    ++reads;
    std::vector<std::uint8_t> out;
    for (std::int32_t s = first; s < first + static_cast<std::int32_t>(count); ++s) {
      if (s < 0 || s >= toc.leadOut || (s >= unreadableFrom && s < unreadableTo)) return {};
      std::size_t t = 0;
      while (t + 1 < toc.tracks.size() && s >= pregaps[t + 1]) ++t;
      const bool inPregap = s < toc.tracks[t].start;
      const int adr = (s + 150) % 100 == 25 ? 2 : (s + 150) % 100 == 75 && !inPregap ? 3 : 1;
      std::vector<std::uint8_t> q = Frame(adr, toc.tracks[t].number, s < toc.tracks[t].start ? 0 : 1, s);
      if (garbled.erase(s)) q[3] ^= 0xFF;
      out.insert(out.end(), q.begin(), q.end());
    }
    return out;
  }
};

FakeQ Disc(std::vector<std::pair<std::int32_t, std::int32_t>> tracks, std::int32_t leadOut) {
  FakeQ q;
  std::uint8_t n = 1;
  for (const auto& [pregap, start] : tracks) {
    q.toc.tracks.push_back({n++, start, 0});
    q.pregaps.push_back(pregap);
  }
  q.toc.firstTrack = 1;
  q.toc.lastTrack = static_cast<std::uint8_t>(tracks.size());
  q.toc.leadOut = leadOut;
  return q;
}

TEST(FindPregapStarts, FindsEachTracksIndexZeroInFewReads) {
  const struct {
    const char* name;
    FakeQ disc;
    std::set<std::int32_t> garbled;
  } cases[] = {
      {"pregaps on tracks 1 to 3, a hidden track", Disc({{0, 900}, {14000, 14075}, {30000, 30225}, {40000, 40000}}, 60000), {}},
      {"no pregaps, track 1 at 0", Disc({{0, 0}, {20000, 20000}}, 30000), {}},
      {"a pregap of one sector", Disc({{0, 0}, {20000, 20001}}, 30000), {}},
      {"two seconds after a short track", Disc({{0, 0}, {10, 160}}, 3000), {}},
      {"a catalog frame first in a pregap", Disc({{0, 0}, {9875, 10025}}, 30000), {}},
      {"an ISRC frame last before a pregap", Disc({{0, 0}, {19926, 20075}}, 30000), {}},
      {"frames read wrong around the boundary", Disc({{0, 0}, {20000, 20150}}, 30000), {19998, 19999, 20000, 20001}},
  };
  for (const auto& c : cases) {
    FakeQ disc = c.disc;
    disc.garbled = c.garbled;
    const std::vector<std::int32_t> found =
        FindPregapStarts([&disc](std::int32_t f, std::uint32_t n) { return disc.Read(f, n); }, disc.toc);
    EXPECT_EQ(found, disc.pregaps) << c.name;
    EXPECT_LE(disc.reads, static_cast<int>(disc.toc.tracks.size()) * 30) << c.name;
  }
}

TEST(FindPregapStarts, ACatalogFrameBetweenATrackAndAPregapCountsWithThePregap) {
  FakeQ disc = Disc({{0, 0}, {9876, 10025}}, 30000);
  EXPECT_EQ(FindPregapStarts([&disc](std::int32_t f, std::uint32_t n) { return disc.Read(f, n); }, disc.toc),
            (std::vector<std::int32_t>{0, 9875}));
}

TEST(FindPregapStarts, ASessionsFirstTrackIsSoughtOnlyPastTheGapAndUnreadableQIsUnknown) {
  FakeQ disc = Disc({{0, 0}, {5000, 5000}, {20000 + kSessionGapSectors, 20000 + kSessionGapSectors + 150}}, 40000);
  disc.toc.tracks[2].session = 2;
  disc.toc.sessionLeadOuts = {20000, 40000};
  disc.unreadableFrom = 20000;
  disc.unreadableTo = 20000 + kSessionGapSectors;
  EXPECT_EQ(FindPregapStarts([&disc](std::int32_t f, std::uint32_t n) { return disc.Read(f, n); }, disc.toc),
            disc.pregaps);

  FakeQ unreadable = Disc({{0, 0}, {5000, 5150}}, 9000);
  unreadable.unreadableFrom = 0;
  unreadable.unreadableTo = 9000;
  EXPECT_EQ(FindPregapStarts([&unreadable](std::int32_t f, std::uint32_t n) { return unreadable.Read(f, n); },
                             unreadable.toc),
            (std::vector<std::int32_t>{0, -1}));  // track 1 at sector 0 has none to find
}

}  // namespace
}  // namespace disc
