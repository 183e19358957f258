// One track through SONDRIFT: a run of the program with the answers "TRACKnn tN" (the file name
// and the whole track), its report discarded, its dialog and its messages shown as usual, and
// what its run record (SONDRIFT_RUN_RECORD) said of the audio it read. The run writes the track's
// exact copy (SONDRIFT_EXACT_COPY) when it has one, and its 32 kHz WAV in the rip's folder when
// that is kept, else in the run's private folder, where it goes with the folder.
#pragma once

#include <optional>
#include <string>

#include "ripper/album.h"
#include "platform/console/run_record.h"

enum class RipEnding {
  kComplete,   // SONDRIFT's exit status 0: every sector of the track reached the file
  kFailed,     // a fault in this track (exit status 1 or another, or ended by a signal other than
               // SIGINT: a crash, SIGKILL): the next track may do better
  kSettings,   // exit status 2: a setting cannot be honoured, no later run would do better
  kCancelled,  // exit status 3, or ended by SIGINT: the user stopped it
  kNotRun,     // SONDRIFT could not be started
};

struct RipResult {
  RipEnding ending;
  std::string detail;  // how it ended, when not complete
  int passedOn = 0;    // SIGHUP, SIGTERM or SIGQUIT we got during the run (and passed on), else 0
  std::optional<console::RunRecord> summary;  // the run's record, when it wrote a whole one
};

// Runs `sondrift` for `track` with SONDRIFT_DRIVE=driveSetting and SONDRIFT_DRIVE_MODEL=driveModel
// (unset: empty), as read `pass` (1, 2, ...) of the track: SONDRIFT_READ_PASS tells a drive model
// to draw the re-read's faults anew. SONDRIFT_DISC_PROGRESS=discProgress (empty: none) lets the
// run show the whole disc's progress beside the track's. With blockCrcs the record carries the
// CRC-32 of each block of the file's data (SONDRIFT_RUN_RECORD_BLOCKS), for comparing reads; with
// summaryInRecordOnly the run's summary goes into the record only (SONDRIFT_RUN_RECORD_ONLY).
// `suspects` (SONDRIFT_SUSPECT_SECTORS) are read until two reads agree on each; `agreed`
// (SONDRIFT_AGREED_READ, "FIRST,PATH") names an earlier read whose other sectors are taken
// instead of read again. A run that exits 0 without a whole record is a failure.
RipResult RipTrack(const std::string& sondrift, const std::string& driveSetting, const std::string& driveModel,
                   const AlbumTrack& track, int pass = 1, const std::string& discProgress = {},
                   bool blockCrcs = false, bool summaryInRecordOnly = false, const std::string& suspects = {},
                   const std::string& agreed = {});
