#include "ripper/disc_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/terminal/progress_clock.h"

namespace {

std::string Tenths(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", std::max(0.0, seconds));
  return text;
}

}  // namespace

DiscProgress::DiscProgress(std::size_t tracks, std::uint64_t sectors, unsigned readsPerTrack)
    : tracks_(tracks), readsPerTrack_(std::max(1u, readsPerTrack)), toRead_(sectors * readsPerTrack_) {}

void DiscProgress::ReadDone(std::uint64_t sectors, bool trackDone, double elapsedSeconds) {
  read_ += sectors;
  // A read beyond the plan (tested reads that disagree) adds to what is to read; a track that
  // ended in fewer reads than planned (a failed read) takes its unread ones off.
  if (++readsOfTrack_ > readsPerTrack_) toRead_ += sectors;
  if (trackDone) {
    if (readsOfTrack_ < readsPerTrack_) toRead_ -= std::min(toRead_ - read_, (readsPerTrack_ - readsOfTrack_) * sectors);
    ++tracksDone_;
    readsOfTrack_ = 0;
  }
  elapsed_ = elapsedSeconds;
}

void DiscProgress::Stopped() { stopped_ = true; }

std::optional<double> DiscProgress::SecondsLeft() const {
  if (read_ == 0 || stopped_) return std::nullopt;
  return elapsed_ * static_cast<double>(toRead_ - read_) / static_cast<double>(read_);
}

std::string DiscProgress::Line() const {
  const std::optional<double> left = SecondsLeft();
  return "disc: " + std::to_string(tracksDone_) + " of " + std::to_string(tracks_) + " tracks done, " +
         terminal::ClockTime(elapsed_) + " elapsed, " +
         (stopped_ ? "stopped" : left ? "about " + terminal::ClockTime(std::ceil(*left)) + " left" : "left unknown");
}

std::string DiscProgress::Record() const {
  const std::optional<double> left = SecondsLeft();
  return "tracks=" + std::to_string(tracksDone_) + "/" + std::to_string(tracks_) + " read=" +
         std::to_string(read_) + "/" + std::to_string(toRead_) + " elapsed=" + Tenths(elapsed_) +
         " left=" + (left ? Tenths(*left) : "-");
}

std::string DiscProgress::Setting(std::uint64_t trackSectors, std::uint64_t readBefore, double elapsedSeconds) const {
  const std::uint64_t before = read_ + readBefore;
  // A read beyond the plan (tested reads that disagree) adds to what is to read.
  const std::uint64_t planned = trackSectors * readsPerTrack_;
  const std::uint64_t toRead = toRead_ + (readBefore + trackSectors > planned ? readBefore + trackSectors - planned : 0);
  return std::to_string(tracksDone_) + "/" + std::to_string(std::max(tracks_, tracksDone_ + 1)) + " " +
         std::to_string(before) + "/" + std::to_string(toRead) + " " + Tenths(elapsedSeconds);
}
