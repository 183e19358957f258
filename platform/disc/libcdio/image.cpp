#include "platform/disc/libcdio/image.h"

#include "platform/disc/libcdio/toc.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/disc/libcdio/bin_file.h"
#include "platform/disc/checks/image_sheet.h"
#include "platform/disc/libcdio/image_layout.h"
#include "platform/disc/libcdio_log.h"
#include "platform/disc/checks/nrg_check.h"
#include "platform/disc/libcdio/staging.h"
#include "platform/disc/libcdio/text.h"

namespace disc {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kImageParameters = 0x0214;

class LibcdioImage final : public Disc {
 public:
  // readStep: the most sectors handed to libcdio at once (its BIN/CUE reader takes any run; the
  // others are safest one sector at a time).
  // trackOffset: what to add to libcdio's track numbers (a sheet renumbered from 1).
  // layout: where the file's sectors lie on the disc (image_layout.h); no runs: sector n is the
  // file's n.
  LibcdioImage(CdioHandle cdio, LibcdioContents contents, std::uint32_t readStep, int trackOffset,
               std::vector<std::string> files, SheetLayout layout)
      : cdio_(std::move(cdio)),
        contents_(std::move(contents)),
        readStep_(readStep),
        trackOffset_(trackOffset),
        files_(std::move(files)),
        layout_(std::move(layout)) {}

  DriveStatus ReadToc(TableOfContents& toc) override {
    toc = contents_.toc;
    return DriveStatus::Ok();
  }

  std::string MediaCatalogNumber() override { return contents_.mcn; }
  DiscText ReadText() override {
    return ReadLibcdioText(cdio_.get(), contents_.toc.firstTrack, contents_.toc.lastTrack, trackOffset_);
  }
  std::uint32_t DeviceParameters() override { return kImageParameters; }
  std::int32_t PregapStart(std::uint8_t number) override {
    const int track = number - trackOffset_;
    if (track < 1 || track > 99) return -1;
    if (!layout_.runs.empty()) {
      for (std::size_t t = 0; t < contents_.toc.tracks.size(); ++t)
        if (contents_.toc.tracks[t].number == number) return layout_.pregapStarts[t];
      return -1;
    }
    const lsn_t pregap = cdio_get_track_pregap_lsn(cdio_.get(), static_cast<track_t>(track));
    if (pregap != CDIO_INVALID_LSN) return static_cast<std::int32_t>(pregap);
    // A sheet without INDEX 00 for the track gives it no pregap.
    for (const TrackInfo& info : contents_.toc.tracks)
      if (info.number == number) return info.start;
    return -1;
  }

  DriveStatus ReadSectors(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) override {
    if (out.size() / kRawSectorBytes < count || !InsideDisc(first, count)) return DriveError::kSectorNotFound;
    if (layout_.runs.empty()) return ReadFile(first, count, out);
    const std::int64_t end = static_cast<std::int64_t>(first) + count;
    for (const SectorRun& run : layout_.runs) {
      const std::int64_t a = std::max<std::int64_t>(first, run.discFirst);
      const std::int64_t b = std::min<std::int64_t>(end, static_cast<std::int64_t>(run.discFirst) + run.count);
      if (a >= b) continue;
      const std::span<std::uint8_t> part = out.subspan(static_cast<std::size_t>(a - first) * kRawSectorBytes,
                                                       static_cast<std::size_t>(b - a) * kRawSectorBytes);
      if (run.silent) {
        std::memset(part.data(), 0, part.size());
      } else if (const DriveStatus read = ReadFile(static_cast<std::int32_t>(run.fileFirst + (a - run.discFirst)),
                                                   static_cast<std::uint32_t>(b - a), part);
                 !read.ok()) {
        return read;
      }
    }
    return DriveStatus::Ok();
  }

  std::optional<DriveStatus> ReadSectorBytes(std::int32_t first, std::uint32_t count, std::uint32_t skip,
                                             std::span<std::uint8_t> out) override {
    if (!data_.IsOpen()) return std::nullopt;
    if (!InsideDisc(first, count)) return DriveError::kSectorNotFound;
    if (layout_.runs.empty()) return data_.ReadWhole(first, count, skip, out);
    // In place only within one run of the file.
    for (const SectorRun& run : layout_.runs)
      if (!run.silent && first >= run.discFirst &&
          static_cast<std::int64_t>(first) + count <= static_cast<std::int64_t>(run.discFirst) + run.count)
        return data_.ReadWhole(run.fileFirst + (first - run.discFirst), count, skip, out);
    return std::nullopt;
  }

  DriveStatus PlayAudio(std::int32_t first, std::uint32_t count) override {
    return InsideDisc(first, count) ? DriveStatus::Ok() : DriveStatus(DriveError::kSectorNotFound);
  }

  std::vector<std::string> FilesReadFrom() const override { return files_; }

  // The audio is read from this BIN directly from now on; false when it does not open
  // (libcdio's reads remain).
  bool ReadDataFileDirectly(const std::string& dataFile) { return data_.Open(dataFile); }

 private:
  // The file's sectors first..first+count-1.
  DriveStatus ReadFile(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) {
    if (data_.IsOpen()) {
      // A data file that shrank since it was opened no longer holds the sectors: a fault, not
      // silence.
      return data_.ReadWhole(first, count, 0, out.first(static_cast<std::size_t>(count) * kRawSectorBytes));
    }
    // libcdio's image readers take a short read for a whole one; start from silence.
    std::memset(out.data(), 0, static_cast<std::size_t>(count) * kRawSectorBytes);
    for (std::uint32_t done = 0; done < count;) {
      const std::uint32_t n = std::min(readStep_, count - done);
      if (cdio_read_audio_sectors(cdio_.get(), out.data() + static_cast<std::size_t>(done) * kRawSectorBytes,
                                  first + static_cast<lsn_t>(done), n) != DRIVER_OP_SUCCESS)
        return DriveError::kReadFault;
      done += n;
    }
    return DriveStatus::Ok();
  }

  // Whether sectors first..first+count-1 are all on the disc, in its runs (a disc of several
  // sessions has none between them).
  bool InsideDisc(std::int32_t first, std::uint32_t count) const {
    if (first < 0 || static_cast<std::int64_t>(first) + count > contents_.toc.leadOut) return false;
    std::int64_t at = first;
    const std::int64_t end = at + count;
    for (const SectorRun& run : layout_.runs)
      if (at < end && at >= run.discFirst && at < static_cast<std::int64_t>(run.discFirst) + run.count)
        at = static_cast<std::int64_t>(run.discFirst) + run.count;
    return layout_.runs.empty() || at >= end;
  }

  CdioHandle cdio_;
  LibcdioContents contents_;
  std::uint32_t readStep_;
  int trackOffset_;
  std::vector<std::string> files_;
  SheetLayout layout_;
  BinFile data_;
};

// How libcdio is to read an image, and the files it is read from.
struct ImageReading {
  std::uint32_t readStep;
  std::vector<std::string> files;
  std::string opened = {};  // a staged copy's path; empty: the user's own
  int trackOffset = 0;
  std::string sheet = {};  // a CUE sheet's text, for its sessions
};

// The image libcdio opened, as a disc.
platform::Result<std::unique_ptr<LibcdioImage>> Finish(CdioHandle cdio, const std::string& path, const LibcdioLogCapture& log,
                                             ImageReading reading) {
  if (!cdio) return platform::Failure{"libcdio cannot read it as a disc image" + log.Detail(reading.opened, path)};
  platform::Result<LibcdioContents> contents =
      ReadLibcdioContents(cdio.get(), reading.trackOffset, ": the data file is shorter than the sheet says");
  if (!contents.ok()) return contents.failure();
  SheetLayout layout;
  if (!reading.sheet.empty()) layout = PlaceSheet(cdio.get(), reading.sheet, reading.trackOffset, contents->toc);
  return std::make_unique<LibcdioImage>(std::move(cdio), std::move(contents).value(), reading.readStep,
                                        reading.trackOffset, std::move(reading.files), std::move(layout));
}

// The image's files, each once: the image, then the others.
std::vector<std::string> FilesOf(const std::string& path, std::initializer_list<std::string> others) {
  std::vector<std::string> files{path};
  for (const std::string& other : others)
    if (!other.empty() && std::find(files.begin(), files.end(), other) == files.end()) files.push_back(other);
  return files;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

platform::Result<std::unique_ptr<Disc>> OpenCueImage(const std::string& path, const std::string& alsoRead) {
  const platform::Result<std::string> dataFile = FindCueDataFile(path);
  if (!dataFile.ok()) return dataFile.failure();
  std::vector<std::string> files = FilesOf(path, {*dataFile, alsoRead});
  int trackOffset = 0;
  const std::string text = CueTracksFromOne(FileText(path), trackOffset);
  bool gaps = false;
  const std::string handed = WithoutGapLines(text, gaps);
  LibcdioLogCapture log;
  // libcdio reads the BIN named after the sheet; hand it the sheet as it is when that is the
  // sheet's data file, its tracks are numbered from 1 and it has no PREGAP or POSTGAP (placed
  // here, from `text`), else a staged copy beside a link of that name.
  const std::string ext = fs::path(path).extension().string();
  if (trackOffset == 0 && !gaps && (ext == ".cue" || ext == ".CUE")) {
    const std::string ownBin = path.substr(0, path.size() - 3) + (ext == ".cue" ? "bin" : "BIN");
    if (SameFile(ownBin, *dataFile)) {
      auto disc = Finish(CdioHandle(cdio_open(path.c_str(), DRIVER_BINCUE)), path, log,
                         {UINT32_MAX, std::move(files), "", 0, text});
      if (disc.ok()) (*disc)->ReadDataFileDirectly(*dataFile);
      return disc;
    }
  }
  platform::Result<StagingFolder> staging = StagingFolder::Create();
  if (!staging.ok()) return staging.failure();
  const platform::Result<std::string> cue = staging->Write("disc.cue", handed);
  if (!cue.ok()) return cue.failure();
  const platform::Result<std::string> bin = staging->Link("disc.bin", *dataFile);
  if (!bin.ok()) return bin.failure();
  auto disc = Finish(CdioHandle(cdio_open(cue->c_str(), DRIVER_BINCUE)), path, log,
                     {UINT32_MAX, std::move(files), *cue, trackOffset, text});
  if (!disc.ok()) return disc;
  // libcdio opens the data file on the first read: read once so that it stays open after the
  // staged folder is gone.
  std::vector<std::uint8_t> sector(kRawSectorBytes);
  TableOfContents toc;
  if ((*disc)->ReadToc(toc).ok() && toc.leadOut > 0 && !(*disc)->ReadSectors(0, 1, sector).ok())
    return platform::Failure{"cannot read its data file " + *dataFile};
  (*disc)->ReadDataFileDirectly(*dataFile);
  return disc;
}

platform::Result<std::unique_ptr<Disc>> OpenNrgImage(const std::string& path) {
  const platform::Result<NrgLayout> checked = CheckNrgImage(path);
  if (!checked.ok()) return checked.failure();
  LibcdioLogCapture log;
  return Finish(CdioHandle(cdio_open(path.c_str(), DRIVER_NRG)), path, log, {1, {path}});
}

bool IsNrgImage(const std::string& path) { return HasNrgTrailer(path); }

}  // namespace disc
