/*
 * Opens a TOC text file and the data files it names as a Disc whose raw sectors are put together
 * from those files. OpenTocImage reads the text, parses it and lays it out, and the layout asks
 * DataFiles for each data file by name. The open handles then move into a TocImage in the order of
 * the layout's file list, which the runs index. From there a read goes from sector to track, from
 * track to runs, and from each run to a position in its file.
 */
#include "platform/disc/toc_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "platform/disc/checks/file_kind.h"
#include "platform/disc/checks/toc_data_file.h"
#include "platform/disc/checks/toc_layout.h"

namespace disc {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kImageParameters = 0x0214;
constexpr std::uintmax_t kMaxTocBytes = 1 << 20;  // a TOC is a few kilobytes of text
constexpr std::size_t kSyncBytes = 12;
constexpr std::size_t kHeaderBytes = 16;     // sync and header
constexpr std::size_t kSubHeaderBytes = 8;   // of a mode 2 form 1 or 2 sector

// An open data file, closed when it goes.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) close(fd_);
  }
  // The source is left at -1, so its destructor does not close the descriptor that the new handle
  // now owns.
  FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileHandle& operator=(FileHandle&&) = delete;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Tens go in the high four bits and units in the low four: 59 becomes 0x59. This holds for 0 to
// 99.
std::uint8_t Bcd(int n) { return static_cast<std::uint8_t>((n / 10) << 4 | (n % 10)); }

// Text as UTF-8 from CD-TEXT's ISO 8859-1, as libcdio gives the text of other images.
std::string Utf8(const std::string& latin1) {
  std::string out;
  for (const char c : latin1) {
    // Unsigned, so that bytes from 0x80 up compare as such. Each of those becomes two bytes: 0xE9
    // gives 0xC3 0xA9.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) out += c;
    else out += static_cast<char>(0xC0 | u >> 6), out += static_cast<char>(0x80 | (u & 0x3F));
  }
  return out;
}

// Only ReadSectors touches the data files; the other answers come from what was gathered on
// opening. The files stay open as long as the image does.
class TocImage final : public Disc {
 public:
  TocImage(TocLayout layout, std::vector<FileHandle> files, std::vector<std::string> filesReadFrom)
      : layout_(std::move(layout)), files_(std::move(files)), filesReadFrom_(std::move(filesReadFrom)) {}

  DriveStatus ReadToc(TableOfContents& toc) override {
    toc = {};
    // front and back need a layout with at least one track.
    toc.firstTrack = layout_.tracks.front().number;
    toc.lastTrack = layout_.tracks.back().number;
    for (const TocLayoutTrack& track : layout_.tracks) toc.tracks.push_back({track.number, track.start, track.control});
    toc.leadOut = layout_.leadOut;
    return DriveStatus::Ok();
  }
  std::string MediaCatalogNumber() override { return layout_.catalog; }
  std::uint32_t DeviceParameters() override { return kImageParameters; }
  DiscText ReadText() override {
    DiscText text{Utf8(layout_.title), Utf8(layout_.performer), {}};
    for (const TocLayoutTrack& track : layout_.tracks)
      text.tracks.push_back({Utf8(track.title), Utf8(track.performer), track.isrc});
    return text;
  }
  std::int32_t PregapStart(std::uint8_t number) override {
    // A track's blocks are counted from begin, while the table of contents gives start. A number
    // that no track has gives -1.
    for (const TocLayoutTrack& track : layout_.tracks)
      if (track.number == number) return track.begin;
    return -1;
  }
  DriveStatus PlayAudio(std::int32_t first, std::uint32_t count) override {
    // Nothing is played; the range alone decides the answer.
    return InsideDisc(first, count) ? DriveStatus::Ok() : DriveStatus(DriveError::kSectorNotFound);
  }
  std::vector<std::string> FilesReadFrom() const override { return filesReadFrom_; }

  DriveStatus ReadSectors(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) override {
    // Dividing the buffer's size, instead of multiplying count, cannot overflow. A buffer that is
    // too short is answered like a sector outside the disc.
    if (out.size() / kRawSectorBytes < count || !InsideDisc(first, count)) return DriveError::kSectorNotFound;
    // Each pass takes as much of the read as lies in one track, or a single sector where the
    // track's blocks are not raw sectors. Ten sectors from 95, in a track that ends before 100,
    // are read as five, and the next pass looks up the following track.
    for (std::uint32_t done = 0; done < count;) {
      const std::int32_t sector = first + static_cast<std::int32_t>(done);
      const TocLayoutTrack& track = TrackAt(sector);
      const std::int64_t block = sector - track.begin;
      std::uint8_t* to = out.data() + static_cast<std::size_t>(done) * kRawSectorBytes;
      if (track.blockBytes == kRawSectorBytes) {
        // The track's sectors are its bytes as they stand: read all of them at once.
        const auto n = static_cast<std::uint32_t>(
            std::min<std::int64_t>(count - done, track.begin + track.sectors - sector));
        if (!ReadTrackBytes(track, block * kRawSectorBytes, {to, static_cast<std::size_t>(n) * kRawSectorBytes}))
          return DriveError::kReadFault;
        done += n;
        continue;
      }
      if (!ReadDataSector(track, sector, {to, kRawSectorBytes})) return DriveError::kReadFault;
      ++done;
    }
    return DriveStatus::Ok();
  }

 private:
  bool InsideDisc(std::int32_t first, std::uint32_t count) const {
    // Widened first, because adding the unsigned count to a 32-bit sector could wrap. The lead-out
    // itself is the first sector outside.
    return first >= 0 && static_cast<std::int64_t>(first) + count <= layout_.leadOut;
  }

  const TocLayoutTrack& TrackAt(std::int32_t sector) const {
    // Finds the first track that begins after the sector; the one before it holds the sector. This
    // needs tracks sorted by begin, with the first beginning at or before any sector on the disc,
    // or the step back would leave the list.
    auto after = std::upper_bound(layout_.tracks.begin(), layout_.tracks.end(), sector,
                                  [](std::int32_t s, const TocLayoutTrack& t) { return s < t.begin; });
    return *(after - 1);
  }

  // Bytes [from, from + out.size()) of the track's runs (zeros past them), little-endian samples.
  bool ReadTrackBytes(const TocLayoutTrack& track, std::int64_t from, std::span<std::uint8_t> out) const {
    // Cleared first, so that runs of zeros and bytes past the last run need no writing of their
    // own.
    std::memset(out.data(), 0, out.size());
    const std::int64_t to = from + static_cast<std::int64_t>(out.size());
    std::int64_t runStart = 0;
    for (const TocRun& run : track.runs) {
      const std::int64_t runEnd = runStart + run.bytes;
      // The part of this run that the read wants, in track bytes. With runs of 1000 and 5000
      // bytes, a read of 800 to 1400 takes 200 bytes from the end of the first run, then 400 from
      // the start of the second, placed at out + 200.
      const std::int64_t a = std::max(from, runStart), b = std::min(to, runEnd);
      if (a < b && !run.zeros) {
        std::uint8_t* dest = out.data() + (a - from);
        const auto bytes = static_cast<std::size_t>(b - a);
        const off_t at = static_cast<off_t>(run.fileByte + (a - runStart));
        // pread takes its position as an argument, so runs that share a file do not depend on a
        // common file offset. Fewer bytes than asked, as from a file cut short since it was
        // opened, fail the read.
        if (pread(files_[run.file].fd(), dest, bytes, at) != static_cast<ssize_t>(bytes)) return false;
        // Byte pairs begin at even places of a run; every range read begins at one (blocks and
        // runs are of even lengths).
        if (run.swapPairs)
          for (std::size_t k = 0; k + 1 < bytes; k += 2) std::swap(dest[k], dest[k + 1]);
      }
      runStart = runEnd;
      if (runStart >= to) break;
    }
    return true;
  }

  // A sector of a track whose blocks are not raw sectors: its header made, its block's data in
  // place (audio or raw data followed by sub-channel data: the sector is the block's first 2352).
  bool ReadDataSector(const TocLayoutTrack& track, std::int32_t sector, std::span<std::uint8_t> out) const {
    const std::int64_t block = static_cast<std::int64_t>(sector - track.begin) * track.blockBytes;
    // A block of 2448 bytes with sub-channel data leaves 2448 - 96 = 2352, a whole raw sector,
    // which needs no header made.
    const std::uint32_t data = track.blockBytes - (track.subChannel ? 96u : 0u);
    if (data == kRawSectorBytes) return ReadTrackBytes(track, block, out);
    std::memset(out.data(), 0, out.size());
    // The sync pattern is ten 0xFF bytes between two zeros; the zeros at bytes 0 and 11 come from
    // the clearing above.
    std::memset(out.data() + 1, 0xFF, kSyncBytes - 2);
    // Header addresses count 75 sectors a second and put sector 0 at 00:02:00. Sector 16 gives
    // 166, so 00:02:16.
    const int address = sector + 150;
    out[12] = Bcd(address / (60 * 75));
    out[13] = Bcd(address / 75 % 60);
    out[14] = Bcd(address % 75);
    const bool mode1 = track.mode == "MODE1";
    out[15] = mode1 ? 1 : 2;
    const bool form = track.mode == "MODE2_FORM1" || track.mode == "MODE2_FORM2";
    // The sub-header is stored twice, in bytes 16 to 19 and 20 to 23, so the bit is set in both
    // copies.
    if (track.mode == "MODE2_FORM2") out[18] = out[22] = 0x20;  // the sub-header's form 2 bit
    const std::size_t at = kHeaderBytes + (form ? kSubHeaderBytes : 0);
    // The block's data starts at byte 16, or at 24 after a sub-header, and is cut where the sector
    // ends. With 2048 bytes from 16, those from 2064 on stay zero.
    return ReadTrackBytes(track, block, out.subspan(at, std::min<std::size_t>(data, kRawSectorBytes - at)));
  }

  TocLayout layout_;
  std::vector<FileHandle> files_;  // as layout_.files names them
  std::vector<std::string> filesReadFrom_;
};

platform::Result<std::string> ReadTocText(const std::string& path) {
  std::error_code ec;
  // The size is checked before anything is read, so a large data file given by mistake is not
  // loaded into memory.
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return platform::Failure{"cannot read it: " + ec.message()};
  if (size > kMaxTocBytes) return platform::Failure{"not a TOC: " + std::to_string(size) + " bytes is far too large"};
  std::ifstream in(path, std::ios::binary);
  if (!in) return platform::Failure{std::string("cannot read it: ") + std::strerror(errno)};
  std::ostringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  if (s.find('\0') != std::string::npos) return platform::Failure{"not a TOC: it holds binary data, not text"};
  return s;
}

// The data files of a TOC, opened as it names them (relative to its folder).
class DataFiles {
 public:
  explicit DataFiles(const std::string& tocPath) {
    std::error_code ec;
    fs::path abs = fs::absolute(tocPath, ec);
    // Data file names are resolved against this folder. If no absolute path can be had, the path
    // is used as it was given.
    folder_ = (ec ? fs::path(tocPath) : abs).lexically_normal().parent_path();
  }

  platform::Result<TocFileData> DataOf(const std::string& name) {
    // A name asked for again gets the data found the first time, without a second open. Failures
    // are not remembered.
    if (const auto known = data_.find(name); known != data_.end()) return known->second;
    const fs::path p(name);
    const std::string path = (p.is_absolute() ? p : folder_ / p).lexically_normal().string();
    // Checked before opening, since open on a FIFO would wait for a writer.
    if (const std::string wrong = NotARegularFile(path); !wrong.empty())
      return platform::Failure{"it names the data file \"" + name + "\", which " + wrong + " (looked for " + path + ")"};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return platform::Failure{"cannot read its data file " + path + ": " + std::strerror(errno)};
    // Owns the descriptor from here on, so the failure return below closes it. The three maps are
    // filled only once everything has succeeded, and so hold the same names.
    FileHandle file(fd);
    platform::Result<TocFileData> data = ReadTocFileData(fd, name);
    if (!data.ok()) return data.failure();
    handles_.emplace(name, std::move(file));
    paths_.emplace(name, path);
    data_.emplace(name, *data);
    return *data;
  }

  // The files in the order `names` gives them, and their paths.
  std::vector<FileHandle> Take(const std::vector<std::string>& names, std::vector<std::string>& paths) {
    std::vector<FileHandle> files;
    for (const std::string& name : names) {
      // Moves the handle out, so each name may be taken only once; at throws for a name that
      // DataOf has not opened.
      files.push_back(std::move(handles_.at(name)));
      paths.push_back(paths_.at(name));
    }
    return files;
  }

 private:
  fs::path folder_;
  std::map<std::string, FileHandle> handles_;
  std::map<std::string, std::string> paths_;
  std::map<std::string, TocFileData> data_;
};

}  // namespace

platform::Result<std::unique_ptr<Disc>> OpenTocImage(const std::string& path) {
  const platform::Result<std::string> text = ReadTocText(path);
  if (!text.ok()) return text.failure();
  const platform::Result<TocSheet> sheet = ReadTocSheet(*text);
  if (!sheet.ok()) return sheet.failure();
  DataFiles data(path);
  platform::Result<TocLayout> layout =
      LayOutToc(*sheet, [&data](const std::string& name) { return data.DataOf(name); });
  if (!layout.ok()) return layout.failure();
  // The TOC's own path comes first, and Take appends those of the data files. Take reads
  // layout->files, so it must run before the layout is moved into the image.
  std::vector<std::string> read{path};
  std::vector<FileHandle> files = data.Take(layout->files, read);
  return std::unique_ptr<Disc>(std::make_unique<TocImage>(std::move(layout).value(), std::move(files), std::move(read)));
}

}  // namespace disc
