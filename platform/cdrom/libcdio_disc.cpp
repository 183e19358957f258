#include "platform/cdrom/libcdio_disc.h"

// cdio.h first: the other libcdio headers rely on its types.
#include <cdio/cdio.h>
#include <cdio/audio.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/util.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/cdrom/bin_file.h"
#include "platform/cdrom/image_sheet.h"
#include "platform/cdrom/libcdio_text.h"

namespace cdrom {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kImageParameters = 0x0214;
// The largest read handed to a hardware drive at once; the kernel's audio read takes at most 75.
constexpr std::uint32_t kDriveReadSectors = 25;

// Device parameter bits of the IOCTL device status request.
constexpr std::uint32_t kDoorOpen = 1u << 0;
constexpr std::uint32_t kRawReading = 1u << 2;
constexpr std::uint32_t kAudioPlay = 1u << 4;
constexpr std::uint32_t kRedBookAddressing = 1u << 9;
constexpr std::uint32_t kNoDisc = 1u << 11;

// ---- libcdio's log: kept while a disc opens, errors to standard error otherwise ----

std::vector<std::string>* g_openLog = nullptr;

std::string OneLine(const char* message) {
  std::string s = message ? message : "";
  for (char& c : s)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void RouteLibcdioLog(cdio_log_level_t level, const char* message) {
  if (g_openLog) {
    // While a disc opens, libcdio explains a malformed sheet at its info level.
    if (level >= CDIO_LOG_INFO) g_openLog->push_back(OneLine(message));
    return;
  }
  if (level >= CDIO_LOG_ERROR) std::fprintf(stderr, "sondrift: libcdio: %s\n", OneLine(message).c_str());
}

// Keeps libcdio's messages for the duration of an open.
class OpenLog {
 public:
  OpenLog() : previous_(g_openLog) {
    static const bool installed = (cdio_log_set_handler(RouteLibcdioLog), true);
    (void)installed;
    g_openLog = &lines_;
    cdio_loglevel_default = CDIO_LOG_INFO;
  }
  ~OpenLog() {
    g_openLog = previous_;
    if (!g_openLog) cdio_loglevel_default = CDIO_LOG_WARN;
  }
  OpenLog(const OpenLog&) = delete;
  OpenLog& operator=(const OpenLog&) = delete;

  // ": <what libcdio said>" on one line, or nothing; a staged copy's name becomes the user's.
  std::string Detail(const std::string& staged = "", const std::string& original = "") const {
    std::string said;
    for (const std::string& line : lines_) {
      if (line.empty() || line == "init failed") continue;
      said += (said.empty() ? "" : " ") + line;
    }
    for (std::size_t at; !staged.empty() && (at = said.find(staged)) != std::string::npos;)
      said.replace(at, staged.size(), original);
    if (said.size() > 300) said = said.substr(0, 297) + "...";
    return said.empty() ? "" : ": " + said;
  }

 private:
  std::vector<std::string> lines_;
  std::vector<std::string>* previous_;
};

struct CdioCloser {
  void operator()(CdIo_t* p) const { cdio_destroy(p); }
};
using CdioHandle = std::unique_ptr<CdIo_t, CdioCloser>;

enum class Kind { kBinCue, kOtherImage, kDrive };

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A folder of its own for a CUE sheet and a link to its data file, removed when done.
class StagedCue {
 public:
  bool Create(const std::string& sheetText, const std::string& dataFile, std::string& reason) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sondrift-cue-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
      reason = std::string("cannot make a temporary folder for the sheet: ") + std::strerror(errno);
      return false;
    }
    folder_ = buf.data();
    cue_ = folder_ + "/disc.cue";
    bin_ = folder_ + "/disc.bin";
    std::ofstream out(cue_, std::ios::binary);
    out << sheetText;
    out.close();
    if (!out || symlink(dataFile.c_str(), bin_.c_str()) != 0) {
      reason = std::string("cannot stage the sheet in ") + folder_ + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  const std::string& Cue() const { return cue_; }
  ~StagedCue() {
    if (folder_.empty()) return;
    unlink(bin_.c_str());
    unlink(cue_.c_str());
    rmdir(folder_.c_str());
  }

 private:
  std::string folder_, cue_, bin_;
};

// A temporary TOC file, removed when done.
class StagedToc {
 public:
  bool Create(const std::string& text, std::string& reason) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sondrift-XXXXXX.toc";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = mkstemps(buf.data(), 4);
    if (fd < 0) {
      reason = std::string("cannot make a temporary copy of the TOC: ") + std::strerror(errno);
      return false;
    }
    path_ = buf.data();
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!ok) reason = "cannot write a temporary copy of the TOC";
    return ok;
  }
  const std::string& Path() const { return path_; }
  ~StagedToc() {
    if (!path_.empty()) unlink(path_.c_str());
  }

 private:
  std::string path_;
};

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

class LibcdioDisc final : public Disc {
 public:
  // trackOffset: what to add to libcdio's track numbers (a sheet renumbered from 1).
  LibcdioDisc(CdioHandle cdio, Kind kind, std::string source, int trackOffset = 0)
      : cdio_(std::move(cdio)), kind_(kind), source_(std::move(source)), trackOffset_(trackOffset) {}

  // Reads the table of contents and catalog number; false with a reason when they make no sense.
  bool LoadToc(std::string& reason) {
    toc_.reset();
    mcn_.clear();
    const track_t cdioFirst = cdio_get_first_track_num(cdio_.get());
    const track_t count = cdio_get_num_tracks(cdio_.get());
    if (cdioFirst == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
      reason = "it holds no tracks";
      return false;
    }
    const int first = cdioFirst + trackOffset_;
    if (first < 1 || first + count - 1 > 99) {
      reason = "its track numbers " + std::to_string(first) + " to " + std::to_string(first + count - 1) +
               " lie outside 1 to 99";
      return false;
    }
    TableOfContents toc;
    toc.firstTrack = first;
    toc.lastTrack = static_cast<std::uint8_t>(first + count - 1);
    toc.leadOut = cdio_get_track_lsn(cdio_.get(), CDIO_CDROM_LEADOUT_TRACK);
    if (toc.leadOut == CDIO_INVALID_LSN) {
      reason = "it has no lead-out";
      return false;
    }
    for (track_t t = toc.firstTrack; t <= toc.lastTrack; ++t) {
      const lsn_t start = cdio_get_track_lsn(cdio_.get(), CdioTrack(t));
      if (start == CDIO_INVALID_LSN) {
        reason = "track " + std::to_string(t) + " has no start";
        return false;
      }
      if (start >= toc.leadOut) {
        reason = "track " + std::to_string(t) + " starts at sector " + std::to_string(start) +
                 ", but the disc ends at sector " + std::to_string(toc.leadOut) +
                 (kind_ == Kind::kDrive ? "" : ": the data file is shorter than the sheet says");
        return false;
      }
      toc.tracks.push_back(TrackInfo{static_cast<std::uint8_t>(t), start, ControlOf(CdioTrack(t))});
    }
    toc_ = std::move(toc);
    if (char* mcn = cdio_get_mcn(cdio_.get())) {
      const std::string s = mcn;
      cdio_free(mcn);
      if (s.size() == 13 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        mcn_ = s;
    }
    return true;
  }

  DriveStatus ReadToc(TableOfContents& toc) override {
    if (!Ready()) return DriveError::kNotReady;
    toc = *toc_;
    return std::nullopt;
  }

  std::string MediaCatalogNumber() override { return Ready() ? mcn_ : std::string(); }

  DiscText ReadText() override {
    if (!Ready()) return {};
    return ReadLibcdioText(cdio_.get(), toc_->firstTrack, toc_->lastTrack, trackOffset_);
  }

  std::uint32_t DeviceParameters() override {
    if (kind_ != Kind::kDrive) return kImageParameters;
    cdio_drive_read_cap_t read = 0;
    cdio_drive_write_cap_t write = 0;
    cdio_drive_misc_cap_t misc = 0;
    cdio_get_drive_cap(cdio_.get(), &read, &write, &misc);
    std::uint32_t p = kRedBookAddressing;  // the driver takes both addressing modes
    const bool known = !(read & (CDIO_DRIVE_CAP_ERROR | CDIO_DRIVE_CAP_UNKNOWN));
    if (!known || (read & CDIO_DRIVE_CAP_READ_CD_DA)) p |= kRawReading;
    if (!known || (read & CDIO_DRIVE_CAP_READ_AUDIO)) p |= kAudioPlay;
    if (mmc_get_tray_status(cdio_.get()) == 1) p |= kDoorOpen;
    if (!Ready()) p |= kNoDisc;
    return p;
  }

  DriveStatus ReadSectors(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) override {
    if (!Ready()) return DriveError::kNotReady;
    if (out.size() / kRawSectorBytes < count) return DriveError::kSectorNotFound;
    if (!InsideDisc(first, count)) return DriveError::kSectorNotFound;
    if (data_.IsOpen()) {
      // A data file that shrank since it was opened no longer holds the sectors: a fault, not
      // silence.
      if (!data_.Holds(first + static_cast<std::int64_t>(count))) return DriveError::kReadFault;
      return data_.Read(first, count, out);
    }
    // libcdio's image readers take a short read for a whole one; start from silence.
    if (kind_ != Kind::kDrive) std::memset(out.data(), 0, static_cast<std::size_t>(count) * kRawSectorBytes);
    // BIN/CUE reads any run at once; the other readers are safest one sector at a time.
    const std::uint32_t step = kind_ == Kind::kBinCue ? count : kind_ == Kind::kDrive ? kDriveReadSectors : 1;
    for (std::uint32_t done = 0; done < count;) {
      const std::uint32_t n = std::min(step, count - done);
      const driver_return_code_t rc = cdio_read_audio_sectors(
          cdio_.get(), out.data() + static_cast<std::size_t>(done) * kRawSectorBytes,
          first + static_cast<lsn_t>(done), n);
      if (rc != DRIVER_OP_SUCCESS) {
        if (kind_ == Kind::kDrive && !Ready()) return DriveError::kNotReady;
        return DriveError::kReadFault;
      }
      done += n;
    }
    return std::nullopt;
  }

  bool ReadSectorBytes(std::int32_t first, std::uint32_t count, std::uint32_t skip, std::span<std::uint8_t> out,
                       DriveStatus& status) override {
    if (!data_.IsOpen()) return false;
    if (!Ready() || !InsideDisc(first, count))
      status = Ready() ? DriveError::kSectorNotFound : DriveError::kNotReady;
    else if (!data_.Holds(first + static_cast<std::int64_t>(count)))
      status = DriveError::kReadFault;
    else
      status = data_.Read(first, count, skip, out);
    return true;
  }

  // A BIN/CUE image's audio is read from its data file directly from now on; false when that
  // file does not open (libcdio's reads remain).
  bool ReadDataFileDirectly(const std::string& dataFile) { return kind_ == Kind::kBinCue && data_.Open(dataFile); }

  DriveStatus PlayAudio(std::int32_t first, std::uint32_t count) override {
    if (!Ready()) return DriveError::kNotReady;
    if (!InsideDisc(first, count)) return DriveError::kSectorNotFound;
    if (kind_ != Kind::kDrive || count == 0) return std::nullopt;
    msf_t start, end;
    cdio_lsn_to_msf(first, &start);
    cdio_lsn_to_msf(first + static_cast<lsn_t>(count), &end);
    if (cdio_audio_play_msf(cdio_.get(), &start, &end) != DRIVER_OP_SUCCESS) return DriveError::kGeneralFailure;
    return std::nullopt;
  }

 private:
  track_t CdioTrack(int track) const { return static_cast<track_t>(track - trackOffset_); }

  // The control nibble of libcdio's track t.
  std::uint8_t ControlOf(track_t t) const {
    std::uint8_t control = 0;
    if (cdio_get_track_format(cdio_.get(), t) != TRACK_FORMAT_AUDIO) control |= 0x04;
    if (cdio_get_track_copy_permit(cdio_.get(), t) == CDIO_TRACK_FLAG_TRUE) control |= 0x02;
    if (cdio_get_track_preemphasis(cdio_.get(), t) == CDIO_TRACK_FLAG_TRUE) control |= 0x01;
    if (cdio_get_track_channels(cdio_.get(), t) == 4) control |= 0x08;
    return control;
  }

  bool InsideDisc(std::int32_t first, std::uint32_t count) const {
    return first >= 0 && static_cast<std::int64_t>(first) + count <= toc_->leadOut;
  }

  // Whether a disc is there with a usable table of contents. A drive is asked again after its
  // media changed, or while it had none: libcdio keeps a drive's first TOC, so it is reopened.
  bool Ready() {
    if (kind_ != Kind::kDrive) return toc_.has_value();
    if (toc_ && cdio_get_media_changed(cdio_.get()) == 0) return true;
    OpenLog log;
    toc_.reset();
    CdioHandle again(cdio_open(source_.c_str(), DRIVER_DEVICE));
    if (!again) return false;
    cdio_ = std::move(again);
    std::string ignored;
    return LoadToc(ignored);
  }



  CdioHandle cdio_;
  Kind kind_;
  std::string source_;
  std::optional<TableOfContents> toc_;
  std::string mcn_;
  int trackOffset_;
  BinFile data_;
};

std::unique_ptr<Disc> OpenDrive(const std::string& device, std::string& reason) {
  OpenLog log;
  CdioHandle cdio(cdio_open(device.c_str(), DRIVER_DEVICE));
  if (!cdio) {
    reason = "libcdio cannot open it as a CD-ROM drive" + log.Detail();
    return nullptr;
  }
  auto disc = std::make_unique<LibcdioDisc>(std::move(cdio), Kind::kDrive, device);
  std::string ignored;
  disc->LoadToc(ignored);  // no disc yet is fine: the drive answers "not ready"
  return disc;
}

std::unique_ptr<LibcdioDisc> Finish(CdioHandle cdio, Kind kind, const std::string& path, const OpenLog& log,
                                    std::string& reason, const std::string& staged = "",
                                    int trackOffset = 0) {
  if (!cdio) {
    reason = "libcdio cannot read it as a disc image" + log.Detail(staged, path);
    return nullptr;
  }
  auto disc = std::make_unique<LibcdioDisc>(std::move(cdio), kind, path, trackOffset);
  if (!disc->LoadToc(reason)) return nullptr;
  return disc;
}

std::unique_ptr<Disc> OpenCue(const std::string& path, std::string& reason) {
  const std::optional<std::string> dataFile = FindCueDataFile(path, reason);
  if (!dataFile) return nullptr;
  std::ifstream in(path, std::ios::binary);
  const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int trackOffset = 0;
  const std::string text = CueTracksFromOne(original, trackOffset);
  OpenLog log;
  // libcdio reads the BIN named after the sheet; hand it the sheet as it is when that is the
  // sheet's data file and its tracks are numbered from 1, else a staged copy beside a link of
  // that name.
  const std::string ext = fs::path(path).extension().string();
  if (trackOffset == 0 && (ext == ".cue" || ext == ".CUE")) {
    std::string ownBin = path.substr(0, path.size() - 3) + (ext == ".cue" ? "bin" : "BIN");
    if (SameFile(ownBin, *dataFile)) {
      auto disc = Finish(CdioHandle(cdio_open(path.c_str(), DRIVER_BINCUE)), Kind::kBinCue, path, log, reason);
      if (disc) disc->ReadDataFileDirectly(*dataFile);
      return disc;
    }
  }
  StagedCue staged;
  if (!staged.Create(text, *dataFile, reason)) return nullptr;
  std::unique_ptr<LibcdioDisc> disc =
      Finish(CdioHandle(cdio_open(staged.Cue().c_str(), DRIVER_BINCUE)), Kind::kBinCue, path, log, reason,
             staged.Cue(), trackOffset);
  // libcdio opens the data file on the first read: read once so it stays open after the staged
  // folder is gone.
  std::vector<std::uint8_t> sector(kRawSectorBytes);
  TableOfContents toc;
  if (disc && disc->ReadToc(toc) == std::nullopt && toc.leadOut > 0 && disc->ReadSectors(0, 1, sector)) {
    reason = "cannot read its data file " + *dataFile;
    return nullptr;
  }
  if (disc) disc->ReadDataFileDirectly(*dataFile);
  return disc;
}

std::unique_ptr<Disc> OpenToc(const std::string& path, std::string& reason) {
  const std::optional<std::string> text = AbsoluteTocText(path, reason);
  if (!text) return nullptr;
  StagedToc staged;
  if (!staged.Create(*text, reason)) return nullptr;
  OpenLog log;
  return Finish(CdioHandle(cdio_open(staged.Path().c_str(), DRIVER_CDRDAO)), Kind::kOtherImage, path, log, reason,
                staged.Path());
}

std::unique_ptr<Disc> OpenNrg(const std::string& path, std::string& reason) {
  OpenLog log;
  return Finish(CdioHandle(cdio_open(path.c_str(), DRIVER_NRG)), Kind::kOtherImage, path, log, reason);
}

}  // namespace

std::unique_ptr<Disc> OpenLibcdioDisc(const std::string& path, std::string& reason) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    reason = std::string("cannot open it: ") + std::strerror(errno);
    return nullptr;
  }
  if (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode)) return OpenDrive(path, reason);
  if (S_ISDIR(st.st_mode)) {
    reason = "it is a folder, not a disc image or a drive";
    return nullptr;
  }
  if (access(path.c_str(), R_OK) != 0) {
    reason = std::string("cannot read it: ") + std::strerror(errno);
    return nullptr;
  }
  const std::string ext = Lower(fs::path(path).extension().string());
  if (ext == ".cue") return OpenCue(path, reason);
  if (ext == ".toc") return OpenToc(path, reason);
  if (ext == ".nrg") return OpenNrg(path, reason);
  if (ext == ".bin") {
    // A BIN alone: its sheet of the same name tells the tracks.
    for (const char* sheet : {".cue", ".CUE"}) {
      const std::string cue = fs::path(path).replace_extension(sheet).string();
      if (access(cue.c_str(), R_OK) == 0) return OpenCue(cue, reason);
    }
    reason = "a BIN needs its cue sheet; name the .cue file";
    return nullptr;
  }
  {
    OpenLog log;
    if (cdio_is_nrg(path.c_str())) return OpenNrg(path, reason);
  }
  reason = "not a disc image libcdio reads (a .cue, .toc or .nrg file) nor a drive";
  return nullptr;
}

std::unique_ptr<Disc> OpenFirstLibcdioDrive() {
  std::vector<std::string> devices;
  {
    OpenLog log;
    if (char** list = cdio_get_devices(DRIVER_DEVICE)) {
      for (char** d = list; *d; ++d) devices.push_back(*d);
      cdio_free_device_list(list);
    }
  }
  for (const std::string& device : devices) {
    std::string reason;
    if (std::unique_ptr<Disc> disc = OpenDrive(device, reason)) return disc;
  }
  return nullptr;
}

}  // namespace cdrom
