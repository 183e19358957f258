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
    : tracks_(tracks), toRead_(sectors * std::max(1u, readsPerTrack)) {}

void DiscProgress::ReadDone(std::uint64_t sectors, bool trackDone, double elapsedSeconds) {
  read_ += sectors;
  // A track read more often than planned (tested reads that disagree) adds to what is to read.
  toRead_ = std::max(toRead_, read_);
  if (trackDone) ++tracksDone_;
  elapsed_ = elapsedSeconds;
}

std::optional<double> DiscProgress::SecondsLeft() const {
  if (read_ == 0) return std::nullopt;
  return elapsed_ * static_cast<double>(toRead_ - read_) / static_cast<double>(read_);
}

std::string DiscProgress::Line() const {
  const std::optional<double> left = SecondsLeft();
  return "disc: " + std::to_string(tracksDone_) + " of " + std::to_string(tracks_) + " tracks done, " +
         terminal::ClockTime(elapsed_) + " elapsed, " +
         (left ? "about " + terminal::ClockTime(std::ceil(*left)) + " left" : "left unknown");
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
  const std::uint64_t toRead = std::max(toRead_, before + trackSectors);
  return std::to_string(tracksDone_) + "/" + std::to_string(std::max(tracks_, tracksDone_ + 1)) + " " +
         std::to_string(before) + "/" + std::to_string(toRead) + " " + Tenths(elapsedSeconds);
}
