// The rip itself: the chosen tracks in order, one SONDRIFT run each (more when tested), the log
// written after each track. Before each track the rip stops on a signal, a Ctrl-C that came
// between runs, or another disc in the drive; after it, on a track that a setting, a cancel or a
// signal ended. A track that failed or is unverified leaves the rip going, its status a fault.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/programs/child_process.h"
#include "ripper/album.h"
#include "ripper/drive_model_setting.h"
#include "ripper/earlier_rip.h"
#include "ripper/rip_log.h"

// What the rip did, for the sheet, the playlist and the summary line.
struct Progress {
  std::vector<std::size_t> attempted;  // every track whose file a run left
  std::set<std::size_t> incomplete;    // those of them not ripped completely (or not verified)
  std::size_t complete = 0;            // tracks ripped completely (and verified, when tested)
  int passedOn = 0;                    // SIGHUP, SIGTERM or SIGQUIT that stopped the rip
};

// What stays the same for every track of the rip.
struct RipContext {
  const Album& album;
  const std::vector<std::size_t>& chosen;  // indexes of the tracks to rip, in order
  std::string sondrift;
  std::string drive;                        // SONDRIFT_DRIVE for the runs
  RipDriveModel model;
  const programs::EndingSignalWatch& signals;
  bool allTracks;                           // no TRACKS list: data tracks are skipped with a note
  const platform::Settings& settings;       // as read once, the drive model left to the runs
  // Tells the folder (the sheet and the playlist) what is whole so far, after each track.
  std::function<void(const Progress&)> tellFolder;
  // The folder's log's entries of this disc's tracks: a re-rip that leaves its audio beside a
  // file its entry tells whole keeps that entry and counts the file whole.
  const std::map<std::size_t, EarlierTrack>* earlier = nullptr;
};

// A whole track AccurateRip holds whose sums missed at the drive's offset, looked for at another
// pressing's offset (ripper/pressing_check.h): read again from the disc as the runs read it,
// tried also at the offsets the log's other tracks matched at; its verdict changes when it
// matches.
void LookForPressing(const RipContext& rip, const RipLog& log, TrackLog& entry);

// Rips the chosen tracks in order into their entries of `log` (the hidden track as track 00),
// writing the log after each, then telling the folder; returns the exit status.
int RipAll(const RipContext& rip, RipLog& log, Progress& progress);
