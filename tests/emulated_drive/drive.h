// The emulated CD-ROM drive: the disc in it (or none, or an open tray), the knobs a test set,
// the state a kernel and an MMC drive keep between commands (media changed, audio play, the last
// sense data), and the log of what it received. One drive per process, at one device node; a
// new node (each test sets its own) is a new drive, with none of the earlier one's state.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/emulated_drive/cue_image.h"
#include "tests/emulated_drive/knobs.h"

namespace emulated_drive {

// Fixed-format sense data: key, additional sense code and qualifier, the failing sector.
struct Sense {
  std::uint8_t key = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  std::optional<std::uint32_t> information;
};

// How an MMC command ended: good status, CHECK CONDITION with sense data, or refused by the
// host before it reached the drive (the kernel's EINVAL for a transfer larger than it allows).
enum class CommandResult { kGood, kCheckCondition, kRefused };

// What one sector of a READ CD delivers: its main data and its C2 error pointers (one bit a
// byte, the first byte's in bit 7), or the failure of the disc's sector failedAt.
struct SectorRead {
  std::vector<std::uint8_t> main;
  std::vector<std::uint8_t> c2;
  std::optional<std::int32_t> failedAt;
};

enum class AudioStatus : std::uint8_t { kPlaying = 0x11, kPaused = 0x12, kCompleted = 0x13, kNone = 0x15 };

class Drive {
 public:
  // The process's drive, with EMULATED_DRIVE read again if it changed since the last call.
  static Drive& Current();

  bool IsNode(const char* path) const;
  bool TrayOpen() const { return knobs_.trayOpen; }
  // The disc, or nullptr when none can be read (no disc, open tray, an image that did not open).
  CueImage* Disc() { return knobs_.noDisc || knobs_.trayOpen || !image_ ? nullptr : &*image_; }
  const Knobs& Settings() const { return knobs_; }

  // Executes one MMC command; data is the transfer buffer (what the host allows: its length),
  // transferred the bytes the drive sent into it.
  CommandResult Execute(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data, Sense& sense,
                        std::size_t& transferred);

  // The most bytes the host moves in one command: max= sectors of 2352 bytes, else the kernel's
  // default of 1280 KiB.
  std::uint32_t HostLimitBytes() const;
  // What the kernel keeps for the SCSI generic ioctls of the device.
  struct ScsiGenericState {
    int timeout = 0;                 // SG_SET_TIMEOUT's value, in clock ticks
    int reservedSize = 0x7fffffff;   // SG_SET_RESERVED_SIZE's, clamped to the host's limit when read
  };
  ScsiGenericState& ScsiGeneric() { return generic_; }

  // A media change since the last question of each kind (the kernel's ioctl, the event class).
  // The kernel's check for the ioctl takes the drive's unit attention too.
  bool TakeMediaChangedForIoctl();
  bool TakeMediaEvent();

  void Play(std::int32_t first, std::int32_t end);  // logical sectors [first, end)
  void PausePlay(bool pause);
  void StopPlay();
  AudioStatus Audio() const { return audio_; }
  std::int32_t PlayPosition() const { return playFirst_; }

  void Log(const std::string& line);

  // The next number of the position sequence (jitter and slips, from the seed knob), below
  // `bound` (> 0).
  std::uint64_t Random(std::uint64_t bound);
  // The next number of the garbled bytes' sequence, below `bound` (> 0): from the seed and the
  // process, so that no two processes garble alike.
  std::uint64_t GarbleRandom(std::uint64_t bound);

  // Counts one read of the disc's sector `lsn`; returns how many there were, this one included.
  std::uint32_t CountRead(std::int32_t lsn) { return ++sectorReads_[lsn]; }
  // What the drive's cache holds of sector `lsn` (cache=), or nullptr; Remember puts a sector
  // read from the disc there, dropping the oldest beyond the cache's size.
  const SectorRead* Cached(std::int32_t lsn) const;
  void Remember(std::int32_t lsn, const SectorRead& read);

 private:
  Drive() = default;
  void Configure(const std::string& text);
  // The state of a drive no disc has been put in yet.
  void Reset();
  // Puts the image at `path` in the drive (none when it does not open); a media change.
  void Insert(const std::string& path);

  std::string text_ = "\x01";  // the variable's value last read (never a real value at first)
  Knobs knobs_;
  std::optional<CueImage> image_;
  std::uint32_t reads_ = 0;  // READ CD commands since the disc was configured
  std::uint64_t random_ = 1;  // the position sequence
  std::uint64_t garbleRandom_ = 1;  // the garbled bytes' sequence
  std::map<std::int32_t, std::uint32_t> sectorReads_;  // reads of each failing sector so far
  std::map<std::int32_t, SectorRead> cache_;
  std::deque<std::int32_t> cacheOrder_;  // the cached sectors, oldest first
  bool inserted_ = false;      // a disc (or none) was put in before: what follows is a change
  bool unitAttention_ = false;  // the next command reports the media change (6/28/00)
  bool changedForIoctl_ = false;
  bool mediaEvent_ = false;
  AudioStatus audio_ = AudioStatus::kNone;
  std::int32_t playFirst_ = 0;
  std::int32_t playEnd_ = 0;
  ScsiGenericState generic_;
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, FileCloser> log_;
  std::string logPath_;
};

// "mm:ss:ff" of a logical sector (Red Book: sector 0 is 00:02:00).
std::string MsfText(std::int32_t lsn);

}  // namespace emulated_drive
