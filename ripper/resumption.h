// What a rip does with the tracks earlier runs of this disc left in the folder (--resume, the
// default): it keeps those ripped well that it need not rip (--force rips the chosen ones again),
// checks them against this run's AccurateRip response from the sums their entries give, and goes
// on describing the others it does not rip, as incomplete, so that their files stay known as its
// own. A folder whose log is of another disc holds that disc's rip: a rip there is refused
// unless --force, and takes nothing from that log.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ripper/accuraterip_response.h"
#include "ripper/album.h"
#include "ripper/arguments.h"
#include "ripper/earlier_rip.h"
#include "ripper/pressing_check.h"
#include "ripper/rip_log.h"

struct Resumption {
  std::map<std::size_t, EarlierTrack> earlier;  // the tracks the folder's log tells of
  std::set<std::size_t> kept;                   // ripped well, and not to be ripped again
  std::set<std::size_t> leftover;               // not chosen, and not ripped well
  std::set<std::size_t> leftoverBroken;         // those of them whose files are not whole tracks
  // The kept tracks checked against this run's response (their entries' sums, not read again;
  // CheckKeptPressings reads those that miss).
  std::map<std::size_t, AccurateRipVerdict> checked;
  std::string otherDisc;  // the folder's log is of another disc: that disc, for a person
};

// The resumption of the folder's tracks.log, when it is this program's and of this disc (`log`'s
// disc, read offset and settings, as it begins), for the tracks `chosen` to rip under `args`;
// nothing when there is no such log.
Resumption Resume(const Album& album, const Arguments& args, const RipLog& log, const std::vector<std::size_t>& chosen);

// The kept tracks checked not accurate, looked for at another pressing's offset: read again
// from `open`'s disc, their entries' sums standing for the files (ripper/pressing_check.h).
void CheckKeptPressings(Resumption& resumption, const Album& album, const AccurateRipLookup& lookup,
                        const PressingDisc& open);

// exit_status::kComplete, or, the reason told, the status of a rip into a folder that holds the
// rip of another disc without --force.
int RefuseAnotherDiscsRip(const Resumption& resumption, const Arguments& args);

// The tracks the sheet, playlist and log describe: those chosen, kept and left over, in disc
// order (the hidden track first); the log gets its entries for them, the earlier ones as they were
// (a kept track's AccurateRip line as this run checked it).
std::vector<std::size_t> DescribedTracks(const std::vector<std::size_t>& chosen, const Resumption& resumption,
                                         RipLog& log);

// Tells on standard output the chosen tracks that are kept (and how this run's AccurateRip
// response and the CUETools database's answer in `log` find them), and leaves them out of those
// to rip.
void LeaveOutKept(const Album& album, const Resumption& resumption, const RipLog& log, std::vector<std::size_t>& chosen);
