#include "platform/disc/libcdio/drive.h"

#include "platform/disc/libcdio/sessions.h"
#include "platform/disc/libcdio/text.h"
#include "platform/disc/libcdio/toc.h"
// After libcdio/toc.h, which brings cdio.h: these rely on its types.
#include <cdio/audio.h>
#include <cdio/mmc.h>
#include <cdio/mmc_ll_cmds.h>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/disc/command_joiner.h"
#include "platform/disc/libcdio_log.h"
#include "platform/disc/libcdio/mmc_sense.h"
#include "platform/disc/libcdio/subchannel_q.h"
#include "platform/status.h"

namespace disc {
namespace {

// The most sectors one READ CD asks for until the host refuses so many: more than any run the
// device driver asks for, so that a run is one command wherever the host takes it.
constexpr std::uint32_t kDriveReadSectors = 256;
// A read that starts within the stream joined so far, or this close past its end, continues it
// (the next chunk, or a re-read of this one displaced); any other starts a range, whose first
// sector's place is proven.
constexpr std::int32_t kNearbySectors = 8;
// A sector as READ CD gives it with C2 error pointers: the 2352 bytes, then the C2 error block
// data, a bit for each of them (MMC READ CD, CDB byte 9 bits 2-1 "C2 error information" = 01b:
// 294 bytes, the first byte's bit in bit 7).
constexpr std::uint32_t kC2PointerBytes = kRawSectorBytes / 8;
constexpr std::uint32_t kC2SectorBytes = kRawSectorBytes + kC2PointerBytes;
// READ CD's CDB byte 9: the user data (the 2352 bytes of an audio sector), and C2 error
// information 01b.
constexpr std::uint8_t kUserData = 0x10;
constexpr std::uint8_t kC2ErrorBlockData = 0x02;

// Device parameter bits of the IOCTL device status request.
constexpr std::uint32_t kDoorOpen = 1u << 0;
constexpr std::uint32_t kRawReading = 1u << 2;
constexpr std::uint32_t kAudioPlay = 1u << 4;
constexpr std::uint32_t kRedBookAddressing = 1u << 9;
constexpr std::uint32_t kNoDisc = 1u << 11;

class LibcdioDrive final : public Disc {
 public:
  LibcdioDrive(CdioHandle cdio, std::string device) : cdio_(std::move(cdio)), device_(std::move(device)) {
    LoadContents();  // no disc yet is fine: the drive answers "not ready"
  }

  DriveStatus ReadToc(TableOfContents& toc) override {
    if (!Ready()) return DriveError::kNotReady;
    diskChanged_ = false;  // whoever reads the new table of contents knows of the change
    toc = contents_->toc;
    return DriveStatus::Ok();
  }

  std::string MediaCatalogNumber() override { return Ready() ? contents_->mcn : std::string(); }

  DiscText ReadText() override {
    if (!Ready()) return {};
    return ReadLibcdioText(cdio_.get(), contents_->toc.firstTrack, contents_->toc.lastTrack, 0);
  }

  DriveIdentity Identity() override {
    cdio_hwinfo_t info{};
    if (!cdio_get_hwinfo(cdio_.get(), &info)) return {};
    const auto field = [](const char* text, std::size_t size) {
      std::string s(text, strnlen(text, size));
      const std::size_t end = s.find_last_not_of(' ');
      return end == std::string::npos ? std::string() : s.substr(0, end + 1);
    };
    return {field(info.psz_vendor, sizeof info.psz_vendor), field(info.psz_model, sizeof info.psz_model),
            field(info.psz_revision, sizeof info.psz_revision)};
  }

  std::string DeviceNode() const override { return device_; }

  std::uint32_t DeviceParameters() override {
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
    lastC2_.clear();
    if (!Ready()) return DriveError::kNotReady;
    if (diskChanged_) return DriveError::kInvalidDiskChange;
    if (out.size() / kRawSectorBytes < count || !InsideDisc(first, count)) return DriveError::kSectorNotFound;
    CommandJoiner joiner([this](std::int32_t at, std::uint32_t n, std::span<std::uint8_t> into) { return ReadCd(at, n, into); },
                         habits_, SessionLeadOut(contents_->toc, first),
                         [this] { return std::span<const std::uint8_t>(commandC2_); });
    if (stream_ && stream_->Continues(first, kNearbySectors)) {
      const DriveStatus status = joiner.ReadContinuing(*stream_, first, count, out);
      if (status.ok()) return TakePointers(joiner);
      stream_.reset();
      // A sector before the read that fails the join (one that never reads, just before it) is
      // not the read's own failure: the read starts a range of its own instead.
      if (!status.sectorKnown() || status.failedSector() >= first) return status;
    }
    stream_.emplace();
    const DriveStatus status = joiner.ReadProvingStart(first, count, out, *stream_);
    if (!status.ok()) {
      stream_.reset();
      return status;
    }
    return TakePointers(joiner);
  }

  // Those of the latest read (of the run it handed over, or of ReadAsSent's commands), as the
  // drive gave them for its bytes; empty once the drive refused to give them.
  std::span<const std::uint8_t> LastC2Pointers() const override { return lastC2_; }

  // One READ CD of the sectors asked, not joined and its start not proven; where the host takes
  // fewer sectors a command (for good, as for joined reads), READ CDs of what it takes one after
  // the other. The C2 pointers are the commands' as the drive gave them. The next read proves its
  // start again.
  DriveStatus ReadAsSent(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) override {
    lastC2_.clear();
    if (!Ready()) return DriveError::kNotReady;
    if (diskChanged_) return DriveError::kInvalidDiskChange;
    if (out.size() / kRawSectorBytes < count || !InsideDisc(first, count)) return DriveError::kSectorNotFound;
    stream_.reset();
    std::vector<std::uint8_t> pointers;
    bool given = true;  // every command so far gave its pointers
    for (std::uint32_t done = 0; done < count;) {
      const std::uint32_t n = std::min(count - done, habits_.maxSectors);
      const DriveStatus status =
          ReadCd(first + static_cast<std::int32_t>(done), n, out.subspan(std::size_t{done} * kRawSectorBytes, std::size_t{n} * kRawSectorBytes));
      if (status.ok()) {
        done += n;
        given = given && commandC2_.size() == std::size_t{n} * kC2PointerBytes;
        if (given) pointers.insert(pointers.end(), commandC2_.begin(), commandC2_.end());
      } else {
        if (status.error() != DriveError::kBadRequestLength || n == 1) return status;
        habits_.maxSectors = n / 2;
      }
    }
    if (given) lastC2_ = std::move(pointers);
    return DriveStatus::Ok();
  }

  // From the Q sub-channel, searched for every track at the first question after the table of
  // contents was read (a few short reads a track), so that a rip that never asks reads none.
  std::int32_t PregapStart(std::uint8_t number) override {
    if (!Ready()) return -1;
    if (!pregapStarts_) {
      pregapStarts_ = FindPregapStarts(
          [this](std::int32_t first, std::uint32_t n) { return ReadFormattedQ(first, n); }, contents_->toc);
      stream_.reset();  // the reads went elsewhere: the next read proves its start again
    }
    for (std::size_t i = 0; i < contents_->toc.tracks.size(); ++i)
      if (contents_->toc.tracks[i].number == number) return (*pregapStarts_)[i];
    return -1;
  }

  DriveStatus PlayAudio(std::int32_t first, std::uint32_t count) override {
    if (!Ready()) return DriveError::kNotReady;
    if (!InsideDisc(first, count)) return DriveError::kSectorNotFound;
    if (count == 0) return DriveStatus::Ok();
    msf_t start, end;
    cdio_lsn_to_msf(first, &start);
    cdio_lsn_to_msf(first + static_cast<lsn_t>(count), &end);
    if (cdio_audio_play_msf(cdio_.get(), &start, &end) != DRIVER_OP_SUCCESS) return DriveError::kGeneralFailure;
    return DriveStatus::Ok();
  }

 private:
  // Keeps the pointers of the joiner's run (the read it handed over succeeded).
  DriveStatus TakePointers(const CommandJoiner& joiner) {
    const std::span<const std::uint8_t> pointers = joiner.C2Pointers();
    lastC2_.assign(pointers.begin(), pointers.end());
    return DriveStatus::Ok();
  }

  void LoadContents() {
    // A change before this reading is not one to report: these contents are the disc's now.
    cdio_get_media_changed(cdio_.get());
    platform::Result<LibcdioContents> contents = ReadLibcdioContents(cdio_.get(), 0);
    if (contents.ok()) contents_ = std::move(contents).value();
    else contents_.reset();
    stream_.reset();
    pregapStarts_.reset();
    if (contents_) ReadDriveSessions(cdio_.get(), contents_->toc);
  }

  // One READ CD command of n sectors from `first`, with the C2 pointers (into commandC2_) while
  // the drive gives them; kBadRequestLength when the host refused it without a word from the
  // drive (as USB bridges refuse more than they take).
  DriveStatus ReadCd(std::int32_t first, std::uint32_t n, std::span<std::uint8_t> out) {
    commandC2_.clear();
    if (askC2_) {
      if (const std::optional<DriveStatus> status = ReadCdWithC2(first, n, out)) return *status;
      // The drive refused the C2 field: it gives none, and this session asks for none again.
      askC2_ = false;
    }
    const driver_return_code_t rc = cdio_read_audio_sectors(cdio_.get(), out.data(), first, n);
    if (rc == DRIVER_OP_SUCCESS) return DriveStatus::Ok();
    return FailedRead();
  }

  // READ CD of n sectors with their C2 error block data, the bytes into out and the pointers into
  // commandC2_; nullopt when the drive refuses the request as a field it does not know (ILLEGAL
  // REQUEST, INVALID FIELD IN CDB: a drive without C2 pointers), else how the read ended.
  std::optional<DriveStatus> ReadCdWithC2(std::int32_t first, std::uint32_t n, std::span<std::uint8_t> out) {
    blocks_.resize(std::size_t{n} * kC2SectorBytes);
    // One command whatever its length (libcdio's mmc_read_cd would send it in pieces, each landing
    // where the drive puts it).
    mmc_cdb_t cdb{};
    CDIO_MMC_SET_COMMAND(cdb.field, CDIO_MMC_GPCMD_READ_CD);
    CDIO_MMC_SET_READ_TYPE(cdb.field, CDIO_MMC_READ_TYPE_CDDA);
    CDIO_MMC_SET_READ_LBA(cdb.field, first);
    CDIO_MMC_SET_READ_LENGTH24(cdb.field, n);
    cdb.field[9] = kUserData | kC2ErrorBlockData;
    const driver_return_code_t rc = mmc_run_cmd(cdio_.get(), mmc_read_timeout_ms, &cdb, SCSI_MMC_DATA_READ,
                                                static_cast<unsigned>(blocks_.size()), blocks_.data());
    if (rc != DRIVER_OP_SUCCESS) {
      const std::optional<std::vector<std::uint8_t>> sense = LastSense();
      if (sense && (sense->at(2) & 0x0F) == 0x05 && sense->at(12) == 0x24) return std::nullopt;
      return FailedRead();
    }
    commandC2_.resize(std::size_t{n} * kC2PointerBytes);
    for (std::size_t i = 0; i < n; ++i) {
      const auto block = blocks_.begin() + static_cast<std::ptrdiff_t>(i * kC2SectorBytes);
      std::copy_n(block, kRawSectorBytes, out.begin() + static_cast<std::ptrdiff_t>(i * kRawSectorBytes));
      std::copy_n(block + kRawSectorBytes, kC2PointerBytes, commandC2_.begin() + static_cast<std::ptrdiff_t>(i * kC2PointerBytes));
    }
    return DriveStatus::Ok();
  }

  // How the READ CD that just failed ended: the device error of its sense data (a changed disc
  // noted), else a refusal by the host (kBadRequestLength), or kNotReady when the disc is gone.
  DriveStatus FailedRead() {
    const std::optional<DriveStatus> sensed = LastSenseError();
    if (sensed && sensed->error() == DriveError::kInvalidDiskChange) {
      // Another disc: its contents are read again, and reads fail until they are asked for.
      diskChanged_ = true;
      contents_.reset();
      stream_.reset();
    }
    if (sensed) return *sensed;
    return Ready() ? DriveError::kBadRequestLength : DriveError::kNotReady;
  }

  // The formatted Q (sub-channel selection 2) of n sectors from `first`, read with their main
  // data (a sector of any kind read whole, as every drive takes it); empty when the read fails.
  std::vector<std::uint8_t> ReadFormattedQ(std::int32_t first, std::uint32_t n) {
    constexpr std::size_t kBlock = kRawSectorBytes + kFormattedQBytes;
    std::vector<std::uint8_t> blocks(n * kBlock);
    LibcdioLogCapture quiet;
    if (mmc_read_cd(cdio_.get(), blocks.data(), first, CDIO_MMC_READ_TYPE_ANY, false, true, 3, true, true, 0, 2,
                    kBlock, n) != DRIVER_OP_SUCCESS)
      return {};
    std::vector<std::uint8_t> q(n * kFormattedQBytes);
    for (std::uint32_t i = 0; i < n; ++i)
      std::copy_n(blocks.begin() + i * kBlock + kRawSectorBytes, kFormattedQBytes, q.begin() + i * kFormattedQBytes);
    return q;
  }

  bool InsideDisc(std::int32_t first, std::uint32_t count) const {
    return first >= 0 && static_cast<std::int64_t>(first) + count <= contents_->toc.leadOut;
  }

  // Whether the disc may have changed since its contents were read: the kernel's media-changed
  // report, or for a drive that gives none, TEST UNIT READY (a changed disc, or none, fails it).
  bool MayHaveChanged() {
    const int changed = cdio_get_media_changed(cdio_.get());
    if (changed >= 0) return changed == 1;
    return mmc_test_unit_ready(cdio_.get(), 0) != DRIVER_OP_SUCCESS;
  }

  // Whether a disc is there with a usable table of contents: asked again after the media changed,
  // or while there was none. libcdio keeps a drive's first TOC, so the drive is reopened.
  bool Ready() {
    if (contents_ && !MayHaveChanged()) return true;
    if (contents_) diskChanged_ = true;
    LibcdioLogCapture quiet;
    contents_.reset();
    CdioHandle again(cdio_open(device_.c_str(), DRIVER_DEVICE));
    if (!again) return false;
    cdio_ = std::move(again);
    LoadContents();
    return contents_.has_value();
  }

  // The sense data of the command that just failed (at least 14 bytes: key and additional sense
  // code and qualifier); nullopt when the drive gave none.
  std::optional<std::vector<std::uint8_t>> LastSense() const {
    cdio_mmc_request_sense_t* sense = nullptr;
    const int size = mmc_last_cmd_sense(cdio_.get(), &sense);
    const std::unique_ptr<cdio_mmc_request_sense_t, void (*)(void*)> owned(sense, cdio_free);
    if (size < 14 || !sense) return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(sense);
    return std::vector<std::uint8_t>(bytes, bytes + size);
  }

  // The device error the drive's sense data give for the command that just failed, with the
  // failing sector where they name it; nullopt when the drive gave none.
  std::optional<DriveStatus> LastSenseError() const {
    const std::optional<std::vector<std::uint8_t>> bytes = LastSense();
    if (!bytes) return std::nullopt;
    const DriveError error = DriveErrorOfSense((*bytes)[2], (*bytes)[12], (*bytes)[13]);
    if (const std::optional<std::int32_t> sector = FailedSectorOfSense(*bytes)) return DriveStatus(error, *sector);
    return DriveStatus(error);
  }

  CdioHandle cdio_;
  std::string device_;
  std::optional<LibcdioContents> contents_;
  // What one command asks for (less once refused) and how the drive's commands land.
  DriveHabits habits_{kDriveReadSectors};
  // The stream the reads since a range's proven start have joined (its last sectors).
  std::optional<JoinedStream> stream_;
  bool diskChanged_ = false;  // the disc changed since its table of contents was last read
  bool askC2_ = true;         // READ CD asks for C2 pointers until the drive refuses them
  std::vector<std::uint8_t> blocks_;     // a READ CD's sectors with their C2 pointers
  std::vector<std::uint8_t> commandC2_;  // the C2 pointers of the latest READ CD, if it gave any
  std::vector<std::uint8_t> lastC2_;     // those of the latest read's joined run
  std::optional<std::vector<std::int32_t>> pregapStarts_;  // of toc.tracks, once searched for
};

// Whether the node answers as a CD-ROM drive: the kernel's CD-ROM layer takes
// CDROM_GET_CAPABILITY, any other device refuses it. A node that cannot be opened is left to
// libcdio, whose reason says why.
platform::Status CheckCdromNode(const std::string& device) {
  const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return platform::Status::Ok();
  const bool cdrom = ::ioctl(fd, CDROM_GET_CAPABILITY, 0) >= 0;
  struct stat st {};
  const bool character = ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
  ::close(fd);
  if (cdrom) return platform::Status::Ok();
  return platform::Failure{std::string("it is a ") + (character ? "character" : "block") +
                           " device, not a CD-ROM drive nor a disc image"};
}

}  // namespace

platform::Result<std::unique_ptr<Disc>> OpenLibcdioDrive(const std::string& device) {
  if (platform::Status node = CheckCdromNode(device); !node.ok()) return node.failure();
  LibcdioLogCapture log;
  CdioHandle cdio(cdio_open(device.c_str(), DRIVER_DEVICE));
  if (!cdio) return platform::Failure{"libcdio cannot open it as a CD-ROM drive" + log.Detail()};
  return std::unique_ptr<Disc>(std::make_unique<LibcdioDrive>(std::move(cdio), device));
}

std::unique_ptr<Disc> OpenFirstLibcdioDrive() {
  std::vector<std::string> devices;
  {
    LibcdioLogCapture quiet;
    if (char** list = cdio_get_devices(DRIVER_DEVICE)) {
      for (char** d = list; *d; ++d) devices.push_back(*d);
      cdio_free_device_list(list);
    }
  }
  for (const std::string& device : devices) {
    platform::Result<std::unique_ptr<Disc>> drive = OpenLibcdioDrive(device);
    if (drive.ok()) return std::move(drive).value();
  }
  return nullptr;
}

}  // namespace disc
