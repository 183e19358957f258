// What a rip does with the tracks earlier runs of this disc left in the folder (--resume, the
// default): it keeps those ripped well that it need not rip (--force rips the chosen ones again),
// and goes on describing the others it does not rip, as incomplete, so that their files stay
// known as its own.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <vector>

#include "ripper/album.h"
#include "ripper/arguments.h"
#include "ripper/earlier_rip.h"
#include "ripper/rip_log.h"

struct Resumption {
  std::map<std::size_t, EarlierTrack> earlier;  // the tracks the folder's log tells of
  std::set<std::size_t> kept;                   // ripped well, and not to be ripped again
  std::set<std::size_t> leftover;               // not chosen, and not ripped well
};

// The resumption of the folder's tracks.log, when it is this program's and of this disc (`log`'s
// IDs), for the tracks `chosen` to rip under `args`; nothing when there is no such log.
Resumption Resume(const Album& album, const Arguments& args, const RipLog& log, const std::vector<std::size_t>& chosen);

// The tracks the sheet, playlist and log describe: those chosen, kept and left over, in disc
// order (the hidden track first); the log gets its entries for them, the earlier ones as they were.
std::vector<std::size_t> DescribedTracks(const std::vector<std::size_t>& chosen, const Resumption& resumption,
                                         RipLog& log);

// Tells on standard output the chosen tracks that are kept, and leaves them out of those to rip.
void LeaveOutKept(const Album& album, const Resumption& resumption, std::vector<std::size_t>& chosen);
