// One track of a verified rip: read as the plan says (once, or tested and copied), where reads
// differ found from their run records, the AccurateRip verdict given, and the outcome told on
// standard output and error.
#pragma once

#include <functional>

#include <string>

#include "ripper/rip_log.h"

struct TrackRunner {
  std::string sondrift;    // the program
  std::string drive;       // SONDRIFT_DRIVE for its runs
  std::string driveModel;  // SONDRIFT_DRIVE_MODEL for this track's runs
  // SONDRIFT_DISC_PROGRESS for the run that is read `pass` (1, 2, ...) of the track; none: empty.
  std::function<std::string(int pass)> discProgress;
  // Hears of each read as it ends, before the next (the image's reads are summed so).
  std::function<void(const RipResult& read)> afterRead;
};

// Reads album track `index` (its place among all the disc's tracks, which is also its entry in
// an AccurateRip response).
TrackLog RipOneTrack(const TrackRunner& runner, const RipLog& log, std::size_t index);

// A line on standard output when the track was tested or checked ("verified in 2 reads;
// AccurateRip: accurate (v2, confidence 7)"), a line on standard error when it is not good.
void ReportTrack(const AlbumTrack& track, const TrackLog& entry, const RipLog& log);
