/*
 * Holds the state of the process's one emulated drive and rebuilds it when the EMULATED_DRIVE
 * variable changes. Current compares the variable with the text last applied and hands a new one
 * to Configure, which parses it, restarts the random sequences, read counts and cache, and calls
 * Insert unless the same open disc stays in place. Insert raises the media-change flags, and the
 * Take methods clear them as they are asked. The random, cache and log helpers work on the state
 * Configure has set up.
 */
#include "tests/emulated_drive/drive.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <new>
#include <cstring>
#include <utility>

namespace emulated_drive {

Drive& Drive::Current() {
  // Never destroyed: a program closes its drive in its own exit handlers, after static
  // destruction has begun.
  alignas(Drive) static unsigned char storage[sizeof(Drive)];
  static Drive& drive = *::new (storage) Drive;
  const char* text = std::getenv("EMULATED_DRIVE");
  const std::string now = text ? text : "";
  // text_ starts as "\x01", so the first call configures the drive even when the variable is unset
  // and reads as "".
  if (now != drive.text_) drive.Configure(now);
  return drive;
}

void Drive::Configure(const std::string& text) {
  text_ = text;
  platform::Result<Knobs> parsed = ParseKnobs(text);
  if (!parsed.ok()) std::fprintf(stderr, "emulated drive: EMULATED_DRIVE: %s\n", parsed.error().c_str());
  std::optional<Knobs> knobs = parsed.ok() ? std::move(parsed).value() : Knobs{};
  if (!parsed.ok()) knobs->noDisc = true;
  // Another node is another drive: nothing of this one carries over (no pending media change).
  if (knobs->node != knobs_.node) Reset();
  // Reset empties image_, so a new node fails this test and its disc is inserted. With no image
  // open, any new text counts as a media change.
  const bool sameDisc = image_ && knobs->image == knobs_.image && knobs->noDisc == knobs_.noDisc &&
                        knobs->trayOpen == knobs_.trayOpen;
  knobs_ = *knobs;
  random_ = knobs_.seed;
  // Garbled bytes differ from process to process: the seed is mixed with the process and the
  // clock.
  garbleRandom_ = knobs_.seed ^ (static_cast<std::uint64_t>(getpid()) << 32) ^
                  static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // New knobs start the faults and the cache afresh.
  sectorReads_.clear();
  cache_.clear();
  cacheOrder_.clear();
  if (!sameDisc) {
    reads_ = 0;
    Insert(knobs_.image);
  }
  if (knobs_.log != logPath_) {
    logPath_ = knobs_.log;
    log_.reset(logPath_.empty() ? nullptr : std::fopen(logPath_.c_str(), "a"));
  }
}

void Drive::Reset() {
  image_.reset();
  reads_ = 0;
  inserted_ = unitAttention_ = changedForIoctl_ = mediaEvent_ = false;
  audio_ = AudioStatus::kNone;
  playFirst_ = playEnd_ = 0;
  generic_ = ScsiGenericState{};
}

std::uint32_t Drive::HostLimitBytes() const {
  return knobs_.maxSectors ? knobs_.maxSectors * kRawSectorBytes : 1280u * 1024u;
}

void Drive::Insert(const std::string& path) {
  image_.reset();
  sectorReads_.clear();
  cache_.clear();
  cacheOrder_.clear();
  if (!path.empty()) {
    platform::Result<CueImage> opened = CueImage::Open(path);
    if (opened.ok()) image_ = std::move(opened).value();
    else std::fprintf(stderr, "emulated drive: %s: %s\n", path.c_str(), opened.error().c_str());
  }
  changedForIoctl_ = mediaEvent_ = true;
  // The first insertion leaves no unit attention, since inserted_ was still false; each later one
  // does, until Reset.
  unitAttention_ = std::exchange(inserted_, true);
  audio_ = AudioStatus::kNone;
}

bool Drive::IsNode(const char* path) const { return path && knobs_.node == path; }

bool Drive::TakeMediaChangedForIoctl() {
  unitAttention_ = false;
  return std::exchange(changedForIoctl_, false);
}

bool Drive::TakeMediaEvent() { return std::exchange(mediaEvent_, false); }

void Drive::Play(std::int32_t first, std::int32_t end) {
  playFirst_ = first;
  playEnd_ = end;
  // An empty or reversed range has nothing to play and is completed at once.
  audio_ = first < end ? AudioStatus::kPlaying : AudioStatus::kCompleted;
}

void Drive::PausePlay(bool pause) {
  if (pause && audio_ == AudioStatus::kPlaying) audio_ = AudioStatus::kPaused;
  if (!pause && audio_ == AudioStatus::kPaused) audio_ = AudioStatus::kPlaying;
}

void Drive::StopPlay() { audio_ = AudioStatus::kNone; }

void Drive::Log(const std::string& line) {
  if (!log_) return;
  std::fprintf(log_.get(), "%s\n", line.c_str());
  // Flushed per line, so the log is complete up to here even if the process ends without closing
  // it.
  std::fflush(log_.get());
}

namespace {

// SplitMix64, scaled to the bound.
std::uint64_t Next(std::uint64_t& state, std::uint64_t bound) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  z ^= z >> 31;
  // The high half of the 128-bit product maps z onto 0 to bound - 1: z = 2^63 with bound 10 gives
  // 5.
  return static_cast<std::uint64_t>((static_cast<unsigned __int128>(z) * bound) >> 64);
}

}  // namespace

std::uint64_t Drive::Random(std::uint64_t bound) { return Next(random_, bound); }
std::uint64_t Drive::GarbleRandom(std::uint64_t bound) { return Next(garbleRandom_, bound); }

const SectorRead* Drive::Cached(std::int32_t lsn) const {
  const auto found = cache_.find(lsn);
  return found == cache_.end() ? nullptr : &found->second;
}

void Drive::Remember(std::int32_t lsn, const SectorRead& read) {
  if (knobs_.cacheSectors == 0) return;
  // A sector already held gets its new bytes but keeps its place in the queue; a second entry
  // would evict it early. With room for 2, remembering 5, 6, 5, 7 drops 5.
  if (cache_.insert_or_assign(lsn, read).second) cacheOrder_.push_back(lsn);
  while (cacheOrder_.size() > knobs_.cacheSectors) {
    cache_.erase(cacheOrder_.front());
    cacheOrder_.pop_front();
  }
}

std::string MsfText(std::int32_t lsn) {
  // Sector 3225 becomes 3375: 0 minutes, 45 seconds, 0 frames, so "00:45:00".
  const std::int32_t at = lsn + 150;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", at / 4500, at / 75 % 60, at % 75);
  return text;
}

}  // namespace emulated_drive
