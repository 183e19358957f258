/*
 * Decides whether an NRG image is laid out so that libcdio can read it, working from the last
 * bytes of the file alone. The trailer gives the offset of the chunk list; the list is walked
 * chunk by chunk up to END!, and each chunk is either checked on the spot or gathered into a
 * ChunkList. Only after the walk are the tracks checked against each other, the DAO chunk and the
 * end of the audio, because chunks may come in different orders. The first rule broken ends the
 * check with a one-line reason.
 */
#include "platform/disc/checks/nrg_check.h"

// cdio.h first: the other libcdio headers rely on its types.
#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/disc/libcdio_log.h"
#include "platform/status.h"

namespace disc {
namespace {

// libcdio reads at most this much from the chunk list on (its trailer included).
constexpr std::uint64_t kMaxListBytes = 4096;
constexpr int kMaxTracks = 99;
// The longest disc a Red Book address can name (99:59:74).
constexpr std::int64_t kMaxSectors = 100 * 60 * 75;
constexpr std::int64_t kPregapSectors = 150;
constexpr std::int64_t kRawBytes = 2352;
constexpr std::int64_t kMode2RawBytes = 2336;
// A DAO chunk's header, and one track's entry after it.
constexpr std::uint64_t kDaoHeaderBytes = 22;
constexpr std::uint64_t kDaoxEntryBytes = 42;
constexpr std::uint64_t kDaoiEntryBytes = 30;
constexpr std::uint64_t kCdTextPackBytes = 18;

// Reads big-endian and checks no bounds: the caller must have made sure that four bytes lie at
// `at`.
std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}
std::uint64_t Be64(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint64_t>(Be32(b, at)) << 32 | Be32(b, at + 4);
}
bool IsName(std::span<const std::uint8_t> b, std::size_t at, const char* name) {
  return std::memcmp(b.data() + at, name, 4) == 0;
}
// Bytes outside printable ASCII become '?', so that a damaged name can be put into a failure's
// text. No name compared against here holds a '?', so a replaced byte cannot produce a match.
std::string NameAt(std::span<const std::uint8_t> b, std::size_t at) {
  std::string name;
  for (std::size_t k = 0; k < 4; ++k) {
    const char c = static_cast<char>(b[at + k]);
    name += c >= 0x20 && c < 0x7f ? c : '?';
  }
  return name;
}

// Where one track's sectors lie: disc sectors [start, start + count), whose audio libcdio reads
// from byte `offset` of the file on (for an image without a DAO chunk).
struct Extent {
  // `count` can be zero or negative while the chunks are being read; CheckTracks refuses such a
  // track.
  std::int64_t start, count, offset;
};

// What the walk over the chunk list has gathered. The flags make a repeated chunk a failure. The
// DAO sizes are kept for later because the number of tracks they must cover may not be known yet
// when that chunk is met.
struct ChunkList {
  std::vector<Extent> tracks;
  bool trackListSeen = false;
  bool dao = false;
  std::uint64_t daoBytes = 0, daoEntryBytes = 0;
  bool cdTextSeen = false;
};

// CUEX (Nero 5.5 on): entry 0 the lead-in at sector -150; from entry 2 on, libcdio reads each
// pair of entries as a track's start and the start of what follows it.
platform::Status ReadCuex(std::span<const std::uint8_t> d, ChunkList& list) {
  if (d.size() % 8 != 0) return platform::Failure{"its CUEX chunk's size " + std::to_string(d.size()) + " is not a multiple of 8"};
  const std::size_t entries = d.size() / 8;
  // Four entries are the least that hold one pair (2 and 3), and an even count makes sure that the
  // loop below finds an entry e + 1.
  if (entries < 4 || entries % 2 != 0)
    return platform::Failure{"its CUEX chunk holds " + std::to_string(entries) + " entries, not a lead-in and pairs for tracks"};
  // The sector is signed: the bytes FF FF FF 6A read as -150.
  if (static_cast<std::int32_t>(Be32(d, 4)) != -kPregapSectors) return platform::Failure{"its CUEX chunk does not start at sector -150"};
  for (std::size_t e = 2; e < entries; e += 2) {
    if (d[e * 8 + 2] >> 4 > 1) return platform::Failure{"its CUEX chunk names an unknown address format"};
    if (d[e * 8 + 1] == d[(e + 1) * 8 + 1]) return platform::Failure{"its CUEX chunk ends a track with the same track"};
    const std::int64_t start = static_cast<std::int32_t>(Be32(d, e * 8 + 4));
    const std::int64_t end = static_cast<std::int32_t>(Be32(d, (e + 1) * 8 + 4));
    // A pair with sectors 0 and 300 gives 300 sectors from byte 150 * 2336 = 350,400 on. An end
    // before its start gives a negative count, which is left for CheckTracks to refuse.
    list.tracks.push_back({start, end - start, (start + kPregapSectors) * kMode2RawBytes});
  }
  return platform::Status::Ok();
}

// CUES (before Nero 5.5): pairs from entry 1 on, a track's start and (half) its length.
platform::Status ReadCues(std::span<const std::uint8_t> d, ChunkList& list) {
  if (d.size() % 8 != 0) return platform::Failure{"its CUES chunk's size " + std::to_string(d.size()) + " is not a multiple of 8"};
  const std::size_t entries = d.size() / 8;
  if (entries < 3) return platform::Failure{"its CUES chunk holds no track"};
  // An entry left without a partner at the end is passed over: of four entries, only 1 and 2 make
  // a track.
  for (std::size_t e = 1; e + 1 < entries; e += 2) {
    if (d[e * 8 + 2] / 16 != 0) return platform::Failure{"its CUES chunk names an address format libcdio cannot read"};
    if (d[e * 8 + 1] != d[(e + 1) * 8 + 1]) return platform::Failure{"its CUES chunk pairs entries of different tracks"};
    const std::int64_t start = static_cast<std::int32_t>(Be32(d, e * 8 + 4));
    // Widened to 64 bits before doubling, so a large 32-bit value cannot overflow. A stored 1000
    // means 2000 sectors.
    const std::int64_t count = 2 * static_cast<std::int64_t>(static_cast<std::int32_t>(Be32(d, (e + 1) * 8 + 4)));
    list.tracks.push_back({start, count, (start + kPregapSectors) * kMode2RawBytes});
  }
  return platform::Status::Ok();
}

// The bytes a sector of a track mode takes in the file; 0 for a mode libcdio does not read.
std::int64_t BlockBytes(std::uint32_t mode, bool etn2) {
  switch (mode) {
    case 0: case 2: return 2048;
    case 3: return kMode2RawBytes;
    case 6: case 0x20: return etn2 ? 0 : kMode2RawBytes;
    case 7: return kRawBytes;
    default: return 0;
  }
}

// ETNF and ETN2 (track at once): per track its byte offset, byte length, mode and start sector.
platform::Status ReadEtn(std::span<const std::uint8_t> d, bool etn2, ChunkList& list) {
  const std::size_t entryBytes = etn2 ? 32 : 20;
  const char* name = etn2 ? "ETN2" : "ETNF";
  // The test for an empty chunk is needed as well, since 0 is a multiple of the entry size.
  if (d.size() % entryBytes != 0 || d.empty())
    return platform::Failure{std::string("its ") + name + " chunk's size " + std::to_string(d.size()) +
           " is not a whole number of entries"};
  for (std::size_t k = 0; k < d.size() / entryBytes; ++k) {
    const std::size_t at = k * entryBytes;
    const std::uint64_t offset = etn2 ? Be64(d, at) : Be32(d, at);
    const std::uint64_t length = etn2 ? Be64(d, at + 8) : Be32(d, at + 4);
    const std::uint32_t mode = Be32(d, at + (etn2 ? 16 : 8));
    const std::uint64_t startLsn = Be32(d, at + (etn2 ? 20 : 12));
    const std::int64_t block = BlockBytes(mode, etn2);
    // Must come before the next test, which divides by `block`.
    if (block == 0) return platform::Failure{std::string("its ") + name + " chunk names an unknown track mode " + std::to_string(mode)};
    // Offset and start sector have to agree: a mode 7 track at sector 1000 must lie at byte
    // 2,352,000. The 32-bit limit also keeps the casts to signed values below lossless.
    if (offset > UINT32_MAX || length > UINT32_MAX || length % block != 0 || startLsn * block != offset)
      return platform::Failure{std::string("its ") + name + " chunk places track " + std::to_string(k + 1) + " where its data cannot be"};
    // Each earlier track adds a pregap of 150 sectors to the disc position but not to the file
    // offset: a second track whose entry says sector 1000 starts at disc sector 1150.
    list.tracks.push_back({static_cast<std::int64_t>(startLsn) + static_cast<std::int64_t>(k) * kPregapSectors,
                           static_cast<std::int64_t>(length) / block, static_cast<std::int64_t>(offset)});
  }
  return platform::Status::Ok();
}

// libcdio frees a CD-TEXT it could not read twice, so only one it reads is handed to it.
platform::Status ReadCdText(std::span<const std::uint8_t> d) {
  if (d.empty() || d.size() % kCdTextPackBytes != 0) return platform::Failure{"its CD-TEXT is not a whole number of 18-byte packs"};
  // libcdio takes a writable pointer, while `d` is a read-only view of the image's bytes.
  std::vector<std::uint8_t> copy(d.begin(), d.end());
  LibcdioLogCapture quiet;
  cdtext_t* text = cdtext_init();
  if (!text) return platform::Failure{"cannot check its CD-TEXT: out of memory"};
  const int failed = cdtext_data_init(text, copy.data(), copy.size());
  // Released before the result is looked at, so that both outcomes free it.
  cdtext_destroy(text);
  if (failed != 0) return platform::Failure{std::string("its CD-TEXT is damaged") + quiet.Detail()};
  return platform::Status::Ok();
}

platform::Status ReadChunk(const std::string& name, std::span<const std::uint8_t> d, ChunkList& list) {
  const bool trackList = name == "CUEX" || name == "CUES" || name == "ETNF" || name == "ETN2";
  if (trackList) {
    // The four names share one flag, so an ETNF after a CUEX is refused just like a second CUEX.
    if (list.trackListSeen) return platform::Failure{"it holds a second track list (" + name + ")"};
    list.trackListSeen = true;
    if (name == "CUEX") return ReadCuex(d, list);
    if (name == "CUES") return ReadCues(d, list);
    return ReadEtn(d, name == "ETN2", list);
  }
  if (name == "DAOX" || name == "DAOI") {
    if (list.dao) return platform::Failure{"it holds a second DAO chunk"};
    list.dao = true;
    // Only the size is noted; CheckTracks compares it with the number of tracks once the whole
    // list has been read.
    list.daoBytes = d.size();
    list.daoEntryBytes = name == "DAOX" ? kDaoxEntryBytes : kDaoiEntryBytes;
    return platform::Status::Ok();
  }
  if (name == "CDTX") {
    if (list.cdTextSeen) return platform::Failure{"it holds a second CD-TEXT chunk"};
    list.cdTextSeen = true;
    return ReadCdText(d);
  }
  if ((name == "SINF" || name == "MTYP") && d.size() != 4) return platform::Failure{"its " + name + " chunk is not 4 bytes"};
  if (name == "NERO" || name == "NER5") return platform::Failure{"its chunk list holds a trailer name (" + name + ")"};
  return platform::Status::Ok();  // libcdio skips other chunks
}

// The tracks in order, on the disc and in the file before the chunk list.
platform::Result<NrgLayout> CheckTracks(const ChunkList& list, std::uint64_t audioBytes) {
  const std::vector<Extent>& tracks = list.tracks;
  if (tracks.empty()) return platform::Failure{"not an NRG image libcdio reads: it holds no tracks"};
  if (tracks.size() > kMaxTracks) return platform::Failure{"it holds " + std::to_string(tracks.size()) + " tracks, more than 99"};
  // For two tracks a DAOX chunk needs at least 22 + 2 * 42 = 106 bytes, a DAOI chunk 22 + 2 * 30 =
  // 82.
  if (list.dao && list.daoBytes < kDaoHeaderBytes + std::max<std::size_t>(1, tracks.size()) * list.daoEntryBytes)
    return platform::Failure{"its DAO chunk is too short for its " + std::to_string(tracks.size()) + " tracks"};
  NrgLayout layout;
  layout.tracks = static_cast<int>(tracks.size());
  for (std::size_t k = 0; k < tracks.size(); ++k) {
    const Extent& t = tracks[k];
    const std::string track = "track " + std::to_string(k + 1);
    if (t.start < 0) return platform::Failure{track + " starts at sector " + std::to_string(t.start) + ", before the disc"};
    // At this point `layout.sectors` is still the end of the previous track, or 0 for the first. A
    // track may start exactly there or leave a gap, but may not overlap.
    if (t.start < layout.sectors)
      return platform::Failure{track + " starts at sector " + std::to_string(t.start) + ", before the track ahead of it ends"};
    if (t.count <= 0 || t.start + t.count > kMaxSectors)
      return platform::Failure{track + " has an impossible length of " + std::to_string(t.count) + " sectors"};
    layout.sectors = t.start + t.count;
    // With a DAO chunk the file position follows from the disc sector: a track ending at sector
    // 300 ends at byte (300 + 150) * 2352 = 1,058,400. Otherwise it is counted from the track's
    // own offset.
    const std::int64_t end = list.dao ? (layout.sectors + kPregapSectors) * kRawBytes : t.offset + t.count * kRawBytes;
    if (end > static_cast<std::int64_t>(audioBytes))
      return platform::Failure{track + " ends at byte " + std::to_string(end) + ", but the image's audio ends at byte " +
                     std::to_string(audioBytes) + ": the image is cut short"};
  }
  return layout;
}

}  // namespace

// `tail` must be the last bytes of a file of `fileSize` bytes, since the offsets in the trailer
// are turned into positions counted back from the end.
platform::Result<NrgLayout> CheckNrgBytes(std::span<const std::uint8_t> tail, std::uint64_t fileSize) {
  if (fileSize < 12 || tail.size() < 12 || tail.size() > fileSize) return platform::Failure{"not an NRG image: it is too short"};
  // Twelve bytes hold either trailer: NER5 fills them with its name and a 64-bit offset, while
  // NERO takes the last eight with a 32-bit offset, so its name is looked for at byte 4.
  const std::span<const std::uint8_t> trailer = tail.last(12);
  std::uint64_t listStart = 0, trailerBytes = 0;
  if (IsName(trailer, 4, "NERO")) {
    listStart = Be32(trailer, 8);
    trailerBytes = 8;
  } else if (IsName(trailer, 0, "NER5")) {
    listStart = Be64(trailer, 4);
    trailerBytes = 12;
  } else {
    return platform::Failure{"not an NRG image: it does not end with a NERO or NER5 trailer"};
  }
  // The subtraction cannot wrap, as the file has at least 12 bytes.
  if (listStart >= fileSize - trailerBytes)
    return platform::Failure{"its chunk list offset " + std::to_string(listStart) + " lies past the end of the file"};
  const std::uint64_t listBytes = fileSize - listStart;
  // The list must also lie wholly within `tail`, or the span taken below would reach outside it.
  if (listBytes > kMaxListBytes || listBytes > tail.size())
    return platform::Failure{"its chunk list of " + std::to_string(listBytes) + " bytes is longer than the " +
                   std::to_string(kMaxListBytes) + " libcdio reads"};
  // The trailer is cut off: in a file of 100,000 bytes with a NER5 trailer and the list at 99,900,
  // the chunks are the first 88 of the last 100 bytes.
  const std::span<const std::uint8_t> chunks = tail.last(listBytes).first(listBytes - trailerBytes);

  ChunkList list;
  for (std::uint64_t pos = 0;;) {
    if (pos + 8 > chunks.size()) return platform::Failure{"its chunk list has no END! chunk"};
    const std::string name = NameAt(chunks, pos);
    // Tested before the length is read, so the size field of END! does not matter.
    if (name == "END!") break;
    const std::uint64_t bytes = Be32(chunks, pos + 4);
    // The sum is 64-bit, so even the largest 32-bit length cannot wrap round and pass.
    if (pos + 8 + bytes > chunks.size())
      return platform::Failure{"its " + name + " chunk of " + std::to_string(bytes) + " bytes runs past the chunk list"};
    if (const platform::Status read = ReadChunk(name, chunks.subspan(pos + 8, bytes), list); !read.ok())
      return read.failure();
    // Moves on by at least the 8 header bytes, so even a list of empty chunks comes to an end.
    pos += 8 + bytes;
  }
  return CheckTracks(list, listStart);
}

bool HasNrgTrailer(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the test for a
  // regular file then turns it down.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  std::uint8_t trailer[12];
  // The order matters: `st` is valid only after fstat succeeds, and the size must be at least 12
  // before 12 is taken from it.
  const bool read = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 12 &&
                    pread(fd, trailer, sizeof trailer, st.st_size - 12) == static_cast<ssize_t>(sizeof trailer);
  close(fd);
  // `read` comes first because the buffer is not filled when it is false.
  return read && (std::memcmp(trailer + 4, "NERO", 4) == 0 || std::memcmp(trailer, "NER5", 4) == 0);
}

platform::Result<NrgLayout> CheckNrgImage(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return platform::Failure{std::string("cannot open it: ") + std::strerror(errno)};
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return platform::Failure{"it is not a regular file"};
  }
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  // An empty file gives an empty buffer: the loop is skipped and CheckNrgBytes reports the image
  // as too short.
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(std::min(size, kMaxListBytes)));
  std::size_t got = 0;
  while (got < tail.size()) {
    // pread may return less than asked, so each call goes on where the last one stopped: with
    // 10,000 bytes in the file and 1000 of the 4096 read, the next starts at 5904 + 1000 = 6904.
    const ssize_t n = pread(fd, tail.data() + got, tail.size() - got, static_cast<off_t>(size - tail.size() + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Saved now because close may change errno.
  const int error = errno;
  close(fd);
  if (got < tail.size()) return platform::Failure{std::string("cannot read it: ") + std::strerror(got ? EIO : error)};
  return CheckNrgBytes(tail, size);
}

}  // namespace disc
