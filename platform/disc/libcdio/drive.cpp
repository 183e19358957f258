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
    if (!Ready()) return DriveError::kNotReady;
    if (diskChanged_) return DriveError::kInvalidDiskChange;
    if (out.size() / kRawSectorBytes < count || !InsideDisc(first, count)) return DriveError::kSectorNotFound;
    CommandJoiner joiner([this](std::int32_t at, std::uint32_t n, std::span<std::uint8_t> into) { return ReadCd(at, n, into); },
                         habits_, SessionLeadOut(contents_->toc, first));
    if (stream_ && stream_->Continues(first, kNearbySectors)) {
      const DriveStatus status = joiner.ReadContinuing(*stream_, first, count, out);
      if (status.ok()) return status;
      stream_.reset();
      // A sector before the read that fails the join (one that never reads, just before it) is
      // not the read's own failure: the read starts a range of its own instead.
      if (!status.sectorKnown() || status.failedSector() >= first) return status;
    }
    stream_.emplace();
    const DriveStatus status = joiner.ReadProvingStart(first, count, out, *stream_);
    if (!status.ok()) stream_.reset();
    return status;
  }

  // One READ CD of the sectors asked, not joined and its start not proven; where the host takes
  // fewer sectors a command (for good, as for joined reads), READ CDs of what it takes one after
  // the other. The next read proves its start again.
  DriveStatus ReadAsSent(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) override {
    if (!Ready()) return DriveError::kNotReady;
    if (diskChanged_) return DriveError::kInvalidDiskChange;
    if (out.size() / kRawSectorBytes < count || !InsideDisc(first, count)) return DriveError::kSectorNotFound;
    stream_.reset();
    for (std::uint32_t done = 0; done < count;) {
      const std::uint32_t n = std::min(count - done, habits_.maxSectors);
      const DriveStatus status =
          ReadCd(first + static_cast<std::int32_t>(done), n, out.subspan(std::size_t{done} * kRawSectorBytes, std::size_t{n} * kRawSectorBytes));
      if (status.ok()) {
        done += n;
      } else {
        if (status.error() != DriveError::kBadRequestLength || n == 1) return status;
        habits_.maxSectors = n / 2;
      }
    }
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

  // One READ CD command of n sectors from `first`; kBadRequestLength when the host refused it
  // without a word from the drive (as USB bridges refuse more than they take).
  DriveStatus ReadCd(std::int32_t first, std::uint32_t n, std::span<std::uint8_t> out) {
    const driver_return_code_t rc = cdio_read_audio_sectors(cdio_.get(), out.data(), first, n);
    if (rc == DRIVER_OP_SUCCESS) return DriveStatus::Ok();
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

  // The device error the drive's sense data give for the command that just failed, with the
  // failing sector where they name it; nullopt when the drive gave none.
  std::optional<DriveStatus> LastSenseError() const {
    cdio_mmc_request_sense_t* sense = nullptr;
    const int size = mmc_last_cmd_sense(cdio_.get(), &sense);
    const std::unique_ptr<cdio_mmc_request_sense_t, void (*)(void*)> owned(sense, cdio_free);
    if (size < 14 || !sense) return std::nullopt;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(sense), static_cast<std::size_t>(size));
    const DriveError error = DriveErrorOfSense(bytes[2], bytes[12], bytes[13]);
    if (const std::optional<std::int32_t> sector = FailedSectorOfSense(bytes)) return DriveStatus(error, *sector);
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
