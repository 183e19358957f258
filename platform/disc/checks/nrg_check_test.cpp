// The NRG checks: chunk lists built here, one fault each, are refused with their reason, and the
// layouts libcdio reads are accepted. That every one-byte change of a public image opens or is
// refused, never crashing libcdio, is tested where images are opened (disc_factory_test.cpp).
#include "platform/disc/checks/nrg_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace disc {
namespace {

using Bytes = std::string;

// Shifts the high byte out first, and each cast keeps the low eight bits. The braces make a string
// of exactly four characters, zero bytes included: 1058400 becomes 00 10 26 60.
Bytes Be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
Bytes Be64(std::uint64_t v) { return Be32(static_cast<std::uint32_t>(v >> 32)) + Be32(static_cast<std::uint32_t>(v)); }
// The size counts the data alone, not the eight bytes of name and size before it. `name` is
// appended as a C string, so it has to be four characters long for the size to land where a reader
// looks for it.
Bytes Chunk(const char* name, const Bytes& data) { return name + Be32(static_cast<std::uint32_t>(data.size())) + data; }
// One eight-byte CUEX entry. A negative sector goes through the unsigned cast as two's complement,
// so -150 is written as FF FF FF 6A.
Bytes Entry(std::uint8_t type, std::uint8_t track, std::uint8_t index, std::int32_t lsn) {
  return Bytes{static_cast<char>(type), static_cast<char>(track), static_cast<char>(index), 0} +
         Be32(static_cast<std::uint32_t>(lsn));
}

// A CUEX chunk for tracks [start, end): the lead-in, index 0 and 1 of each track, the lead-out.
Bytes Cuex(const std::vector<std::pair<std::int32_t, std::int32_t>>& tracks) {
  Bytes data = Entry(1, 0, 0, -150);
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    // Both indexes get the track's first sector, so these tracks have no gap ahead of them.
    data += Entry(1, static_cast<std::uint8_t>(t + 1), 0, tracks[t].first);
    data += Entry(1, static_cast<std::uint8_t>(t + 1), 1, tracks[t].first);
  }
  // Only the last track's end is written, as the lead-out; the end of an earlier track is implied
  // by the start of the next. The list must not be empty, because of back(). Two tracks give six
  // entries, 48 bytes of data.
  return Chunk("CUEX", data + Entry(1, 0xAA, 1, tracks.back().second));
}

// Builds 22 bytes of header and then 42 for each track, so two tracks make 106 bytes. Parentheses
// repeat one byte, as in Bytes(12, 0), while braces list the bytes themselves; swapping the two
// changes the length.
Bytes Daox(std::size_t tracks) {
  Bytes data = Be32(0) + Bytes(13, '0') + Bytes{0, 0, 1, 1, static_cast<char>(tracks)};
  for (std::size_t t = 0; t < tracks; ++t) data += Bytes(12, 0) + Bytes{9, 0x30, 7, 0, 0, 1} + Bytes(24, 0);
  return Chunk("DAOX", data);
}

// One 20-byte ETNF entry without a chunk header, so that a test can join several before wrapping
// them in Chunk. `offset` and `length` are in bytes, `start` in sectors.
Bytes Etnf(std::uint32_t offset, std::uint32_t length, std::uint32_t mode, std::uint32_t start) {
  return Be32(offset) + Be32(length) + Be32(mode) + Be32(start) + Be32(0);
}

const Bytes kEnd = Chunk("END!", "");

// The image's last bytes as the check reads them: `list` at byte `at` of a file of audio before.
struct Image {
  // Holds the chunk list and trailer only; the audio ahead of them exists just as a number in
  // `size`.
  Bytes tail;
  std::uint64_t size;
};
// `at` is both the offset written into the trailer and the count of audio bytes taken to precede
// the list, so the two agree unless a test changes `size` afterwards. The default, 1058400, is 450
// times 2352 bytes.
Image WithTrailer(const Bytes& list, std::uint64_t at = 1058400, bool v2 = true) {
  const Bytes tail = list + (v2 ? "NER5" + Be64(at) : "NERO" + Be32(static_cast<std::uint32_t>(at)));
  return {tail, at + tail.size()};
}

// The span borrows the bytes of `image.tail`, which stay alive for the length of the call.
platform::Result<NrgLayout> Check(const Image& image) {
  return CheckNrgBytes(std::span(reinterpret_cast<const std::uint8_t*>(image.tail.data()), image.tail.size()),
                       image.size);
}

// Rows vary the trailer width, the kind of track list and the chunks around it. The last row sits
// on the upper limit: 450000 sectors end at address 449999, which is 99:59:74, and its file is
// enlarged to 450150 sectors so that missing audio is not what decides.
TEST(NrgCheck, LayoutsLibcdioReadsAreAccepted) {
  const struct Case {
    const char* what;
    Image image;
    int tracks;
    std::int64_t sectors;
  } cases[] = {
      {"CUEX and DAOX", WithTrailer(Cuex({{0, 150}, {150, 300}}) + Daox(2) + kEnd), 2, 300},
      {"32-bit trailer", WithTrailer(Cuex({{0, 300}}) + Daox(1) + kEnd, 1058400, false), 1, 300},
      // libcdio puts each ETNF track 150 sectors after where the entry says: [0, 100), [250, 300).
      {"ETNF", WithTrailer(Chunk("ETNF", Etnf(0, 2352 * 100, 7, 0) + Etnf(2352 * 100, 2352 * 50, 7, 100)) + kEnd), 2, 300},
      {"chunks libcdio skips", WithTrailer(Chunk("RELO", Bytes(4, 0)) + Cuex({{0, 300}}) + Chunk("SINF", Be32(1)) + kEnd), 1, 300},
      // The longest disc the check takes: as many sectors as Red Book addresses up to 99:59:74.
      {"a track to the last address", WithTrailer(Cuex({{0, 450000}}) + Daox(1) + kEnd, 450150ull * 2352), 1, 450000},
  };
  for (const Case& c : cases) {
    const platform::Result<NrgLayout> layout = Check(c.image);
    // An ASSERT, since the lines below read the layout, which exists only on success. It also ends
    // the test, so rows after a failing one are not run.
    ASSERT_TRUE(layout.ok()) << c.what << ": " << layout.error();
    EXPECT_EQ(layout->tracks, c.tracks) << c.what;
    EXPECT_EQ(layout->sectors, c.sectors) << c.what;
  }
}

// Rows start from a list that is otherwise accepted and break one thing, so that the expected
// reason is the one reported. A new row must likewise pass the other checks, or a different reason
// may come first.
TEST(NrgCheck, DamagedChunkListsAreRefusedWithTheirReason) {
  // The sound base for many rows. Its first eight bytes are the chunk's name and size, so
  // substr(8) gives the bare entries to wrap again and substr(16) drops the lead-in too.
  const Bytes two = Cuex({{0, 150}, {150, 300}});
  std::vector<std::pair<std::int32_t, std::int32_t>> hundred;
  // Tracks of three sectors that touch, from [0, 3) to [297, 300), so that their number is the
  // only fault.
  for (int t = 0; t < 100; ++t) hundred.push_back({t * 3, t * 3 + 3});
  // A second lead-out makes seven entries, 56 bytes: still a multiple of 8, so the size check
  // passes and the pairing check has to refuse it.
  const Bytes oddEntries = Chunk("CUEX", two.substr(8) + Entry(1, 0xAA, 1, 300));
  // Track 2 starts at sector 100, inside track 1 (index 1 of track 1 at 0, index 0 of track 2 at 150).
  const Bytes overlap = Chunk("CUEX", Entry(1, 0, 0, -150) + Entry(1, 1, 0, 0) + Entry(1, 1, 1, 0) + Entry(1, 2, 0, 150) +
                                          Entry(1, 2, 1, 100) + Entry(1, 0xAA, 1, 300));
  // WithTrailer would make the file long enough for this offset, so the size is cut back by hand
  // on the next line.
  Image pastTheEnd = WithTrailer(two + kEnd, 9999999);
  pastTheEnd.size = 1058500;
  const struct Case {
    const char* what;
    Image image;
    const char* reason;
  } cases[] = {
      {"no trailer", {Bytes(20, 'x'), 40}, "does not end with a NERO or NER5 trailer"},
      {"too short", {Bytes(8, 'x'), 8}, "too short"},
      {"list past the end", pastTheEnd, "chunk list offset 9999999 lies past the end"},
      {"list too long", WithTrailer(Chunk("RELO", Bytes(5000, 0)) + two + kEnd), "longer than the 4096"},
      {"chunk past the list", WithTrailer("CUEX" + Be32(999) + two.substr(8) + kEnd), "CUEX chunk of 999 bytes runs past"},
      {"no END!", WithTrailer(two), "no END! chunk"},
      {"two track lists", WithTrailer(two + two + kEnd), "second track list"},
      {"CUEX not in entries", WithTrailer(Chunk("CUEX", two.substr(8, 20)) + kEnd), "not a multiple of 8"},
      {"CUEX odd entries", WithTrailer(oddEntries + kEnd), "not a lead-in and pairs"},
      {"CUEX lead-in elsewhere", WithTrailer(Chunk("CUEX", Entry(1, 0, 0, 0) + two.substr(16)) + kEnd), "does not start at sector -150"},
      {"tracks overlap", WithTrailer(overlap + kEnd), "track 2 starts at sector 100, before the track ahead of it ends"},
      {"track before the disc", WithTrailer(Cuex({{-75, 300}}) + kEnd), "before the disc"},
      {"track of no length", WithTrailer(Cuex({{0, 0}}) + kEnd), "impossible length"},
      {"more than 99 tracks", WithTrailer(Cuex(hundred) + kEnd), "more than 99"},
      {"audio past the data", WithTrailer(Cuex({{0, 400}}) + Daox(1) + kEnd), "the image is cut short"},
      {"DAO too short", WithTrailer(two + Chunk("DAOX", Bytes(30, 0)) + kEnd), "too short for its 2 tracks"},
      {"two DAO chunks", WithTrailer(two + Daox(2) + Daox(2) + kEnd), "second DAO chunk"},
      {"ETNF mode", WithTrailer(Chunk("ETNF", Etnf(0, 2352, 9, 0)) + kEnd), "unknown track mode 9"},
      {"ETNF start", WithTrailer(Chunk("ETNF", Etnf(100, 2352, 7, 0)) + kEnd), "where its data cannot be"},
      {"ETNF length", WithTrailer(Chunk("ETNF", Etnf(0, 2000, 7, 0)) + kEnd), "where its data cannot be"},
      {"damaged CD-TEXT", WithTrailer(two + Chunk("CDTX", Bytes(18, 'x')) + kEnd), "its CD-TEXT is damaged"},
      {"CD-TEXT not in packs", WithTrailer(two + Chunk("CDTX", Bytes(20, 0)) + kEnd), "18-byte packs"},
      {"SINF size", WithTrailer(two + Chunk("SINF", Bytes(3, 0)) + kEnd), "SINF chunk is not 4 bytes"},
      {"a trailer in the list", WithTrailer(two + Chunk("NER5", Bytes(8, 0)) + kEnd), "trailer name"},
      {"no tracks", WithTrailer(Chunk("SINF", Be32(1)) + kEnd), "holds no tracks"},
      {"a list of END! alone", WithTrailer(kEnd), "holds no tracks"},
      {"an empty chunk list", WithTrailer(""), "chunk list offset 1058400 lies past the end of the file"},
      {"a track past the last address", WithTrailer(Cuex({{0, 450001}}) + Daox(1) + kEnd, 450151ull * 2352),
       "impossible length of 450001"},
  };
  for (const Case& c : cases) {
    const platform::Result<NrgLayout> layout = Check(c.image);
    ASSERT_FALSE(layout.ok()) << c.what;
    // Looks for a part of the message, so the wording around it can change without breaking the
    // row.
    EXPECT_NE(layout.error().find(c.reason), std::string::npos) << c.what << ": " << layout.error();
    EXPECT_EQ(layout.error().find('\n'), std::string::npos) << c.what;
  }
}

}  // namespace
}  // namespace disc
