// A disc in a CD-ROM drive, as the device driver sees it: a table of contents, the media catalog
// number, raw 2352-byte audio sectors and the drive's device parameters. One interface, one
// backend per kind of disc (the demo disc, libcdio drives and images, the drive model wrapping
// either). Sector numbers are logical (High Sierra): sector 0 is the Red Book position 00:02.00.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/cdrom_protocol.h"

namespace disc {

constexpr std::uint32_t kRawSectorBytes = 2352;
constexpr std::uint32_t kSectorsPerSecond = 75;

// Device error codes, as the driver reports them in the low byte of a failed status word.
using cdrom_protocol::DriveError;

// How a drive request ended: ok(), or failed with error(), and where the drive says so (as its
// sense data do), the sector that failed. A default-made status is ok. A status is never to be
// dropped unlooked-at: a failed read that nobody tests passes for a good one.
class [[nodiscard]] DriveStatus {
 public:
  constexpr DriveStatus() = default;
  constexpr DriveStatus(DriveError error) : failed_(true), error_(error) {}  // NOLINT: a failure
  constexpr DriveStatus(DriveError error, std::int32_t sector)
      : failed_(true), error_(error), sectorKnown_(true), sector_(sector) {}
  static constexpr DriveStatus Ok() { return DriveStatus(); }

  constexpr bool ok() const { return !failed_; }
  // The error code; meaningful only when !ok().
  constexpr DriveError error() const { return error_; }
  // Whether the failure names the sector that failed, and that sector.
  constexpr bool sectorKnown() const { return sectorKnown_; }
  constexpr std::int32_t failedSector() const { return sector_; }

  // The same outcome: ok, or failed with the same code (the failing sector is not compared).
  friend constexpr bool operator==(DriveStatus a, DriveStatus b) {
    return a.failed_ == b.failed_ && (!a.failed_ || a.error_ == b.error_);
  }

 private:
  bool failed_ = false;
  DriveError error_ = DriveError::kGeneralFailure;
  bool sectorKnown_ = false;
  std::int32_t sector_ = 0;
};

// The status word a device driver leaves in a request that ended with `result`: the done bit, and
// on failure the error bit and the error code. The drive model logs its reads by these words.
constexpr std::uint16_t StatusWord(DriveStatus result) {
  using cdrom_protocol::kStatusDone;
  using cdrom_protocol::kStatusError;
  return result.ok() ? kStatusDone
                     : static_cast<std::uint16_t>(kStatusDone | kStatusError |
                                                  static_cast<std::uint16_t>(result.error()));
}

struct TrackInfo {
  std::uint8_t number;
  std::int32_t start;    // logical sector of index 1
  std::uint8_t control;  // Q-channel control nibble: 0 for two-channel audio, 4 for data
  std::uint8_t session = 1;
};

struct TableOfContents {
  std::uint8_t firstTrack = 0;
  std::uint8_t lastTrack = 0;
  std::vector<TrackInfo> tracks;  // firstTrack..lastTrack, ascending
  std::int32_t leadOut = 0;       // logical sector of the lead-out (of the last session)
  // The lead-out of each session in order, the last one leadOut, when the disc has several
  // (an enhanced CD's audio session ends well before its data track starts); empty for one.
  std::vector<std::int32_t> sessionLeadOuts;
};

// The lead-out of the session that holds `sector` (the first session lead-out after it): where
// a range that starts there ends at the latest. The disc's lead-out on a disc of one session.
inline std::int32_t SessionLeadOut(const TableOfContents& toc, std::int32_t sector) {
  for (const std::int32_t leadOut : toc.sessionLeadOuts)
    if (sector < leadOut) return leadOut;
  return toc.leadOut;
}

// What a disc tells of its music beyond the table of contents: its CD-TEXT (titles and
// performers) and the tracks' ISRCs. Empty strings where the disc has none; text as the disc
// holds it, so it may contain any character.
struct TrackText {
  std::string title;
  std::string performer;
  std::string isrc;  // the 12-character International Standard Recording Code
  bool operator==(const TrackText&) const = default;
};

struct DiscText {
  std::string title;
  std::string performer;
  std::vector<TrackText> tracks;  // firstTrack..lastTrack of the table of contents, or empty
};

// What a drive tells of itself (its INQUIRY data); empty strings where it tells nothing, as
// images and the demo disc do.
struct DriveIdentity {
  std::string vendor;
  std::string model;
  std::string revision;
};

class Disc {
 public:
  virtual ~Disc() = default;

  // The table of contents; kNotReady when there is no disc.
  virtual DriveStatus ReadToc(TableOfContents& toc) = 0;
  // The 13-digit media catalog number (UPC/EAN), or an empty string when the disc has none.
  virtual std::string MediaCatalogNumber() = 0;
  // The device parameters of the IOCTL device status request (door, raw reading, audio, ...).
  virtual std::uint32_t DeviceParameters() = 0;
  // Reads `count` raw sectors from `first` into out (count x 2352 bytes). Sectors outside the
  // disc give kSectorNotFound; out's content is then unspecified.
  virtual DriveStatus ReadSectors(std::int32_t first, std::uint32_t count,
                                  std::span<std::uint8_t> out) = 0;
  // The same sectors as one request the drive answers on its own: not joined to the reads before
  // it, its start not proven by reads elsewhere, so that a probe of the drive (its cache, its C2
  // pointers, which LastC2Pointers then tells) sees what the drive itself delivers. A disc that
  // joins nothing reads as ReadSectors does, as the default says.
  virtual DriveStatus ReadAsSent(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) {
    return ReadSectors(first, count, out);
  }
  // Bytes [skip, skip + out.size()) of the raw sectors first..first+count-1 (skip + out.size() at
  // most count x 2352), read straight into out: the status ReadSectors would give for those
  // sectors. Only discs that can read such a run in place do it; the default gives nothing and
  // leaves reading and copying to the caller.
  [[nodiscard]] virtual std::optional<DriveStatus> ReadSectorBytes(std::int32_t first, std::uint32_t count,
                                                                   std::uint32_t skip, std::span<std::uint8_t> out) {
    (void)first, (void)count, (void)skip, (void)out;
    return std::nullopt;
  }
  // The C2 error pointers of the latest ReadSectors that succeeded: kRawSectorBytes / 8 bytes a
  // sector it read, a bit for each byte (the first in bit 7) that the drive could not correct.
  // Empty when the drive gives none, as the default says.
  virtual std::span<const std::uint8_t> LastC2Pointers() const { return {}; }
  // The disc's CD-TEXT and ISRCs; the default, for discs that carry none, is empty.
  virtual DiscText ReadText() { return {}; }
  // The drive's vendor, model and revision; the default tells none.
  virtual DriveIdentity Identity() { return {}; }
  // The device node a drive was opened at; the default, for images and built-in discs, is empty.
  virtual std::string DeviceNode() const { return {}; }
  // The logical sector where track `number`'s pregap (index 0) begins, when the disc tells it
  // (an image: its INDEX 00, or the track's start when it has none); -1 otherwise, as the
  // default says.
  virtual std::int32_t PregapStart(std::uint8_t number) {
    (void)number;
    return -1;
  }
  // Starts playing audio; images accept it and report done.
  virtual DriveStatus PlayAudio(std::int32_t first, std::uint32_t count) = 0;
  // The files the disc is read from, as opening it found them (a disc image: the image, its sheet
  // and the data file the sheet names); the default, for drives and built-in discs, is none.
  virtual std::vector<std::string> FilesReadFrom() const { return {}; }
};

}  // namespace disc
