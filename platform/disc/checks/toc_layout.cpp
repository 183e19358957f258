/*
 * Turns a parsed TOC sheet into a disc layout: where each track begins and starts, how many
 * sectors it takes, and which byte runs of which files, or zeros, fill it. Tracks are placed one
 * after another from sector 0, each beginning where the last one ended, and their pieces are
 * resolved through the caller's function that describes a data file. The first fault ends the work
 * with a reason that names the sheet's line.
 */
#include "platform/disc/checks/toc_layout.h"

#include "platform/status.h"

#include <algorithm>
#include <map>

namespace disc {
namespace {

constexpr std::int64_t kSampleBytes = 4;
// Addresses count from 0, so 99:59:74 is sector 449999 and the limit is 450000.
constexpr std::int64_t kMostSectors = (99 * 60 + 59) * 75 + 75;  // up to 99:59:74

std::string Where(int line) { return "line " + std::to_string(line) + ": "; }

// Serves one call of LayOut, which moves the finished layout out. It keeps references, so the
// sheet and the function must outlive it.
class Layer {
 public:
  Layer(const TocSheet& sheet, const std::function<platform::Result<TocFileData>(const std::string&)>& dataOf)
      : sheet_(sheet), dataOf_(dataOf) {}

  platform::Result<TocLayout> LayOut() {
    layout_.catalog = sheet_.catalog;
    layout_.title = sheet_.title;
    layout_.performer = sheet_.performer;
    std::int64_t at = 0;
    for (const TocSheetTrack& sheetTrack : sheet_.tracks) {
      TocLayoutTrack track;
      // The list does not hold this track yet, so its size is the track's distance from the first
      // number.
      track.number = static_cast<std::uint8_t>(static_cast<int>(layout_.tracks.size()) + sheet_.firstTrack);
      track.audio = sheetTrack.audio;
      track.mode = sheetTrack.mode;
      track.blockBytes = sheetTrack.blockBytes;
      track.subChannel = sheetTrack.subChannel;
      track.control = sheetTrack.control;
      track.isrc = sheetTrack.isrc;
      track.title = sheetTrack.title;
      track.performer = sheetTrack.performer;
      if (platform::Status placed = Place(sheetTrack, at, track); !placed.ok()) return placed.failure();
      at += track.sectors;
      if (at > kMostSectors) return platform::Failure{Where(sheetTrack.line) + "the disc runs past 99:59:74"};
      layout_.tracks.push_back(std::move(track));
    }
    layout_.leadOut = static_cast<std::int32_t>(at);
    return std::move(layout_);
  }

 private:
  // The track's runs, sectors and pregap, beginning at sector `begin`.
  platform::Status Place(const TocSheetTrack& sheetTrack, std::int64_t begin, TocLayoutTrack& track) {
    // Lengths in the sheet count four-byte samples for audio and single bytes for data; from here
    // on sums are in bytes.
    const std::int64_t unitBytes = sheetTrack.audio ? kSampleBytes : 1;
    std::int64_t bytes = 0, pregapBytes = sheetTrack.pregap * unitBytes;
    for (std::size_t p = 0; p < sheetTrack.pieces.size(); ++p) {
      // A START placed after some pieces replaces the stated pregap with the bytes gathered so
      // far.
      if (static_cast<int>(p) == sheetTrack.pregapAfterPieces) pregapBytes = bytes;
      platform::Result<TocRun> run = RunOf(sheetTrack, sheetTrack.pieces[p], unitBytes);
      if (!run.ok()) return run.failure();
      bytes += run->bytes;
      // Tested after each piece, so the sum is bounded before the next is added.
      if (bytes > kMostSectors * track.blockBytes)
        return platform::Failure{Where(sheetTrack.pieces[p].line) + "the disc runs past 99:59:74"};
      if (run->bytes > 0) track.runs.push_back(*run);
    }
    // The loop ends before reaching this position, so a START after the last piece is caught here,
    // and then refused below because nothing follows it.
    if (static_cast<std::size_t>(sheetTrack.pregapAfterPieces) == sheetTrack.pieces.size()) pregapBytes = bytes;
    // A partly filled sector counts as a whole one: with blocks of 2352 bytes, 2353 bytes take 2
    // sectors.
    const std::int64_t sectors = (bytes + track.blockBytes - 1) / track.blockBytes;
    const std::int64_t pregap = (pregapBytes + track.blockBytes - 1) / track.blockBytes;
    const std::string number = std::to_string(track.number);
    if (sectors == 0) return platform::Failure{Where(sheetTrack.line) + "track " + number + " holds no data"};
    if (pregap >= sectors)
      return platform::Failure{Where(sheetTrack.line) + "track " + number + "'s START lies at or past its end"};
    // Indexes count from the track's start, not its begin. In a track of 300 sectors with a pregap
    // of 150, index 149 is the last accepted.
    for (const std::int64_t index : sheetTrack.indexes)
      if (index <= 0 || pregap + index >= sectors)
        return platform::Failure{Where(sheetTrack.line) + "an INDEX of track " + number + " lies outside it"};
    track.begin = static_cast<std::int32_t>(begin);
    track.start = static_cast<std::int32_t>(begin + pregap);
    track.sectors = static_cast<std::int32_t>(sectors);
    return platform::Status::Ok();
  }

  // Resolves one piece to a run of bytes. A piece of zeros needs no file and returns early. For
  // audio, pairs are swapped for a raw file without a swap request or a WAVE file with one; in the
  // other two cases the bytes are already in the disc's order.
  platform::Result<TocRun> RunOf(const TocSheetTrack& track, const TocPiece& piece, std::int64_t unitBytes) {
    TocRun run;
    if (piece.zeros) {
      run.bytes = piece.length * unitBytes;
      return run;
    }
    platform::Result<TocFileData> data = dataOf_(piece.file);
    if (!data.ok()) return platform::Failure{Where(piece.line) + data.error()};
    // A skip beyond the data leaves 0 available, and a last incomplete unit is dropped: 10 bytes
    // hold 2 samples.
    const std::int64_t available = std::max<std::int64_t>(0, data->dataBytes - piece.skipBytes) / unitBytes;
    // Starting exactly at the end is allowed only with a stated length of 0; a negative length,
    // meaning up to the end, is refused there.
    if (piece.start > available || (piece.start == available && piece.length != 0))
      return platform::Failure{Where(piece.line) + "it starts past the end of the data of \"" + piece.file + "\""};
    const std::int64_t length = piece.length < 0 ? available - piece.start : piece.length;
    if (length > available - piece.start)
      return platform::Failure{Where(piece.line) + "it runs past the end of the data of \"" + piece.file + "\""};
    run.zeros = false;
    run.bytes = length * unitBytes;
    run.file = FileIndex(piece.file);
    // With data at byte 44, no skip and a start of 588 samples, the run begins at 44 + 2352 =
    // 2396.
    run.fileByte = data->dataStart + piece.skipBytes + piece.start * unitBytes;
    // The disc's samples are little-endian.
    run.swapPairs = track.audio && (data->wav == piece.swap);
    return run;
  }

  // Gives each distinct name one place in the layout's list, so runs from the same file share an
  // index. Names are compared as written.
  std::size_t FileIndex(const std::string& name) {
    const auto known = std::find(layout_.files.begin(), layout_.files.end(), name);
    if (known != layout_.files.end()) return static_cast<std::size_t>(known - layout_.files.begin());
    layout_.files.push_back(name);
    return layout_.files.size() - 1;
  }

  const TocSheet& sheet_;
  const std::function<platform::Result<TocFileData>(const std::string&)>& dataOf_;
  TocLayout layout_;
};

}  // namespace

platform::Result<TocLayout> LayOutToc(const TocSheet& sheet,
                                      const std::function<platform::Result<TocFileData>(const std::string&)>& dataOf) {
  return Layer(sheet, dataOf).LayOut();
}

}  // namespace disc
