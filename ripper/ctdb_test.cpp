// The CUETools database pieces: the TOC ID of a published disc, the CRCs of generated discs
// against zlib over the range the database's sources define, and the parsing of its answers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "ripper/ctdb_crc.h"
#include "ripper/ctdb_ids.h"
#include "ripper/ctdb_response.h"
#include "ripper/disc_ids.h"
#include "ripper/musicbrainz_id.h"
#include "ripper/sha1.h"

namespace {

// Lower-case hex, two digits per byte, to compare with the digests as they are usually printed.
std::string HexOf(const Sha1Digest& digest) {
  std::string out;
  // Two digits and the terminating null that snprintf writes.
  char byte[3];
  for (std::uint8_t b : digest) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    out += byte;
  }
  return out;
}

TEST(Sha1, GivesTheStandardsTestVectors) {
  // Long enough to run through 15625 blocks of 64 bytes. Among the shorter texts, the one of 56
  // bytes leaves no room for the length in its first block, so its padding spills into a second.
  const std::string million(1000000, 'a');
  const struct {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HexOf(Sha1({reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size()})), c.digest)
        << c.text.size();
}

// The published example of the CUETools database's documentation, TOC 4+96+2D2B+6256+B327+D84A
// (four audio tracks, LBAs in hex, the last the lead-out), with the IDs the database, AccurateRip
// and MusicBrainz give it.
TEST(CtdbTocId, PublishedExampleGivesItsThreeIds) {
  const std::vector<std::int32_t> lba{0x96, 0x2D2B, 0x6256, 0xB327};
  const std::int32_t leadOutLba = 0xD84A;
  // The same disc is built twice, as the Album that two of the IDs are made from and as the track
  // list ComputeDiscIds takes.
  Album album;
  std::vector<TocTrack> toc;
  for (std::size_t i = 0; i < lba.size(); ++i) {
    AlbumTrack track;
    track.number = static_cast<int>(i + 1);
    // The published addresses count 150 sectors more than the album's, so 0x96 becomes 0 and
    // 0x2D2B (11563) becomes 11413. The lead-out below is shifted alike, which keeps the
    // distances.
    track.start = lba[i] - 150;
    album.tracks.push_back(track);
    toc.push_back({lba[i] - 150, true});
  }
  album.leadOut = leadOutLba - 150;
  EXPECT_EQ(CtdbTocId(album), "VukMWWItblELRM.CEFpXxw0FlME-");
  EXPECT_EQ(AccurateRipFileName(ComputeDiscIds(toc, album.leadOut)), "dBAR-004-0002189a-00087f33-1f02e004.bin");
  auto musicBrainz = MusicBrainzDiscId(album);
  ASSERT_TRUE(musicBrainz.ok()) << musicBrainz.error();
  EXPECT_EQ(musicBrainz->id, "nljDXdC8B_pDwbdY1vZJvdrAZI4-");
}

TEST(CtdbTocId, LeavesOutADataTrackAndDependsOnlyOnDistances) {
  Album album;
  for (int i = 0; i < 3; ++i) {
    AlbumTrack track;
    track.number = i + 1;
    track.start = 1000 * i;
    album.tracks.push_back(track);
  }
  album.leadOut = 3000;
  const std::string plain = CtdbTocId(album);
  // The same distances, 1000, 2000 and 3000, from a first start of 500 instead of 0, so the text
  // that is hashed is the same.
  EXPECT_EQ(plain, CtdbTocId({500, 1500, 2500}, 3500));
  // An audio end only one sector later must already give another ID.
  EXPECT_NE(plain, CtdbTocId({0, 1000, 2000}, 3001));
  AlbumTrack data;
  data.number = 0;
  // Placed before the audio, where counting it would make -40000 the base of every distance and
  // change the whole text.
  data.start = -40000;
  data.audio = false;
  Album mixed = album;
  mixed.tracks.insert(mixed.tracks.begin(), data);
  EXPECT_EQ(CtdbTocId(mixed), plain);
  // Without audio tracks the Album overload returns before it needs a first start.
  EXPECT_EQ(CtdbTocId(Album{}), "");
}

// The C++ standard fixes the sequence of mt19937, so a seed gives the same bytes on every platform
// and a failure can be repeated.
std::vector<std::uint8_t> NoiseBytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

TEST(CtdbCrc, CombineAgreesWithZlib) {
  std::mt19937 random(7);
  // Includes no bytes at all, a single byte, one sector (2352 bytes), one stride of 5880 samples
  // (23520 bytes) and about as much as a full audio CD holds.
  for (std::uint64_t length : {0ull, 1ull, 4ull, 2352ull, 23520ull, 1234567ull, 800000000ull}) {
    // Arbitrary values will do, since combining needs only the two CRCs and the second length, not
    // the data they came from.
    const std::uint32_t a = random(), b = random();
    EXPECT_EQ(CombineCrc32(a, b, length), crc32_combine(a, b, static_cast<z_off_t>(length))) << length;
  }
}

// Generated discs of one or more tracks, of lengths whole and not whole in strides: each track's
// CRC and the disc's, from per-track parts, equal zlib's CRC-32 of the disc's bytes over the range
// the database takes: from sample 5880 to 5880 plus the length modulo 5880 before the end.
TEST(CtdbCrc, GeneratedDiscsMatchZlibOverTheDatabasesRange) {
  // A single track is both first and last, so both ends are cut from it. In the last case the
  // first track has 10 sectors, just the 5880 samples skipped at the start, which leaves it an
  // empty window.
  const struct {
    const char* name;
    std::vector<std::uint32_t> trackSectors;
  } cases[] = {
      {"one track", {100}},
      {"three tracks", {30, 75, 41}},
      {"short first and last tracks", {21, 200, 23}},
      {"whole strides", {10, 20, 30}},
  };
  for (const auto& c : cases) {
    std::uint64_t discSamples = 0;
    // An audio sector holds 588 samples of 4 bytes.
    for (auto sectors : c.trackSectors) discSamples += sectors * 588ull;
    const auto disc = NoiseBytes(discSamples * 4, static_cast<unsigned>(discSamples));
    // Three tracks of 30, 75 and 41 sectors make 85848 samples, 3528 more than 14 strides, so 9408
    // are skipped at the end. What remains, 70560 samples, is exactly 12 strides.
    const std::uint64_t endSkip = 5880 + discSamples % 5880;
    const std::uint32_t expectedDisc = crc32(0, disc.data() + 5880 * 4, static_cast<uInt>((discSamples - 5880 - endSkip) * 4));

    std::vector<CtdbTrackPart> parts;
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < c.trackSectors.size(); ++i) {
      const std::uint64_t samples = c.trackSectors[i] * 588ull;
      // The first and last flags decide which ends are cut, and the disc's length sets how much
      // the last track loses.
      const platform::CtdbWindow window = platform::CtdbWindowOf(samples, i == 0, i + 1 == c.trackSectors.size(), discSamples);
      const std::span<const std::uint8_t> track(disc.data() + at * 4, samples * 4);
      const std::uint32_t crc = CtdbTrackCrc(track, window);
      // The expected range is worked out separately from the window, by cutting the track's place
      // on the disc to the disc's range. This checks platform::CtdbWindowOf instead of relying on
      // it.
      const std::uint64_t from = std::max<std::uint64_t>(at, 5880);
      const std::uint64_t to = std::min(at + samples, discSamples - endSkip);
      // For the track of 10 sectors both ends are 5880, so nothing is left and the CRC is 0; the
      // comparison also keeps the unsigned difference from wrapping.
      const std::uint32_t expected = to > from ? crc32(0, disc.data() + from * 4, static_cast<uInt>((to - from) * 4)) : 0;
      EXPECT_EQ(crc, expected) << c.name << " track " << i + 1;
      // Folded chunk by chunk as a read delivers it, from each chunk's place in the track.
      std::uint32_t folded = 0;
      // A chunk of 7 sectors is 4116 samples and does not divide 5880, so the skipped start of the
      // first track ends inside its second chunk. The last chunk may be shorter: a track of 100
      // sectors ends with one of 2 sectors.
      for (std::uint64_t chunk = 0; chunk < samples; chunk += 588 * 7)
        folded = platform::UpdateCtdbCrc(folded, track.subspan(chunk * 4, std::min<std::uint64_t>(588 * 7, samples - chunk) * 4),
                                         chunk, window);
      EXPECT_EQ(folded, expected) << c.name << " track " << i + 1;
      // The sample count is checked on its own because joining the CRCs depends on it as well as
      // on the CRC values.
      EXPECT_EQ(window.Samples(), to > from ? to - from : 0) << c.name << " track " << i + 1;
      // Takes the window's length, not the track's, since the CRC covers only those samples.
      parts.push_back({crc, window.Samples()});
      at += samples;
    }
    // Joining the parts must give what zlib finds in one pass over the disc, even when one part is
    // empty.
    EXPECT_EQ(CtdbDiscCrc(parts), expectedDisc) << c.name;
  }
}

// An answer as the database serves it (attribute set of its lookup), with two rips of the disc.
constexpr char kTwoEntries[] = R"(<?xml version="1.0" encoding="utf-8"?>
<ctdb xmlns="http://db.cuetools.net/ns/mmd-1.0#" xmlns:ext="http://musicbrainz.org/ns/ext#-2.0">
  <entry confidence="12" crc32="a1b2c3d4" hasparity="/parity/1.bin" id="1" npar="16" stride="5880" syndrome="AAAA" toc="0:1000:2000" trackcrcs="11111111 22222222 33333333" />
  <entry confidence="3" crc32="0badf00d" id="2" npar="8" stride="5880" toc="0:1000:2000" trackcrcs="11111111 2222222f 33333333"/>
  <metadata source="musicbrainz" artist="A" album="B" />
</ctdb>)";

// The two entries differ in their disc CRC and in the last digit of the second track's CRC. One
// tag has a space before its '/' and the other has none, and both must parse.
TEST(CtdbResponse, TwoEntriesGiveTheirConfidences) {
  auto response = ParseCtdbResponse(kTwoEntries);
  ASSERT_TRUE(response.ok()) << response.error();
  ASSERT_EQ(response->entries.size(), 2u);
  EXPECT_EQ(response->entries[0].crc, 0xa1b2c3d4u);
  EXPECT_EQ(response->entries[0].confidence, 12u);
  EXPECT_EQ(response->entries[1].confidence, 3u);
  EXPECT_EQ(response->entries[1].trackCrcs, (std::vector<std::uint32_t>{0x11111111, 0x2222222f, 0x33333333}));

  // Both entries confirm tracks 1 and 3, giving 12 + 3 = 15; only the first confirms track 2.
  const CtdbVerdict first = JudgeByCtdb(*response, 0xa1b2c3d4, {0x11111111u, 0x22222222u, 0x33333333u});
  EXPECT_EQ(first.discConfidence, 12u);
  EXPECT_EQ(first.trackConfidence, (std::vector<std::uint32_t>{15, 12, 15}));
  // The disc now matches the second entry alone, but each track is still judged against both, so
  // track 3 keeps 15. The first CRC is off by one digit and the second is not known, so neither
  // matches.
  const CtdbVerdict second = JudgeByCtdb(*response, 0x0badf00d, {0x11111110u, std::nullopt, 0x33333333u});
  EXPECT_EQ(second.discConfidence, 3u);
  EXPECT_EQ(second.trackConfidence, (std::vector<std::uint32_t>{0, 0, 15}));
  // A rip of another track count matches no track.
  EXPECT_EQ(JudgeByCtdb(*response, std::nullopt, {0x11111111u}).trackConfidence, (std::vector<std::uint32_t>{0}));
}

TEST(CtdbResponse, EmptyAnswerIsNotInTheDatabaseAndMalformedOnesFail) {
  // An empty ctdb element is a valid answer, unlike a text that has no such element.
  auto empty = ParseCtdbResponse(R"(<?xml version="1.0"?><ctdb xmlns="http://db.cuetools.net/ns/mmd-1.0#"></ctdb>)");
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_TRUE(empty->entries.empty());
  // Apart from the first two, which hold neither element, each text has an entry with one defect:
  // no ctdb around it, a missing or invalid value, a doubled space or attribute, no closing '>' or
  // no quotes.
  const char* malformed[] = {
      "",
      "<html><body>Not found</body></html>",
      R"(<entry confidence="1" crc32="00000001"/>)",
      R"(<ctdb><entry confidence="1"/></ctdb>)",
      R"(<ctdb><entry crc32="00000001"/></ctdb>)",
      R"(<ctdb><entry confidence="x" crc32="00000001"/></ctdb>)",
      R"(<ctdb><entry confidence="1" crc32="123456789"/></ctdb>)",
      R"(<ctdb><entry confidence="1" crc32="0000000g"/></ctdb>)",
      R"(<ctdb><entry confidence="1" crc32="00000001" trackcrcs="1  2"/></ctdb>)",
      R"(<ctdb><entry confidence="1" confidence="2" crc32="00000001"/></ctdb>)",
      R"(<ctdb><entry confidence="1" crc32="00000001)",
      R"(<ctdb><entry confidence=1 crc32="00000001"/></ctdb>)",
  };
  for (const char* text : malformed) EXPECT_FALSE(ParseCtdbResponse(text).ok()) << text;
}

}  // namespace
