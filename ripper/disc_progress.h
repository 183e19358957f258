// The whole disc's progress while sondrift-disc rips it: tracks done, time elapsed since the rip
// began and time left, estimated from the sectors read so far (every read counts: a tested
// track is read twice or more, and a read again after reads that disagree adds to the reads to
// come) against those still to read at the same pace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class DiscProgress {
 public:
  // `tracks` tracks of `sectors` sectors in all, each to be read `readsPerTrack` times.
  DiscProgress(std::size_t tracks, std::uint64_t sectors, unsigned readsPerTrack);

  // A read of `sectors` sectors ended, `elapsedSeconds` after the rip began; `trackDone` when it
  // was its track's last read.
  void ReadDone(std::uint64_t sectors, bool trackDone, double elapsedSeconds);

  // The rip stops before its tracks are done (a cancel, a signal, a fault): no time is left.
  void Stopped();

  // The line for the terminal: "disc: 2 of 5 tracks done, 00:41 elapsed, about 01:03 left"
  // ("left unknown" before the first read ends, "stopped" once the rip stopped).
  std::string Line() const;
  // The SONDRIFT_PROGRESS=stderr record: "tracks=2/5 read=1234/5000 elapsed=41.0 left=63.2"
  // ("left=-" before the first read ends and once the rip stopped).
  std::string Record() const;
  // SONDRIFT_DISC_PROGRESS for a run that reads a track of `trackSectors` sectors, after
  // `readBefore` sectors read of that track already (its earlier reads), `elapsedSeconds` after
  // the rip began: "2/5 1234/5000 41.0".
  std::string Setting(std::uint64_t trackSectors, std::uint64_t readBefore, double elapsedSeconds) const;

 private:
  std::optional<double> SecondsLeft() const;
  std::size_t tracks_;
  std::uint64_t readsPerTrack_;
  std::uint64_t toRead_;            // the plan's reads, with those beyond it so far
  std::uint64_t readsOfTrack_ = 0;  // of the track under way
  bool stopped_ = false;
  std::size_t tracksDone_ = 0;
  std::uint64_t read_ = 0;
  double elapsed_ = 0;
};
