// sondrift-disc --verify [FOLDER]: a rip checked later, with no disc. Every claim of the folder's
// tracks.log is derived again from what the folder holds: the log's last line, the SHA-256 of
// the text before it; the disc IDs, from the table of contents the log gives; and each track's
// file, decoded and summed again (ripper/track_verify.h), with the AccurateRip database's
// response when one is given (--accuraterip FILE) or fetched (--fetch-accuraterip). One line per
// track and for the log on standard output, then the verdict naming each track, file and line
// that does not hold.
#pragma once

#include <string>

#include "ripper/accuraterip_response.h"
#include "ripper/arguments.h"
#include "ripper/disc_ids.h"

// Verifies the rip in args.path (empty: the current folder): exit_status::kComplete when every
// claim holds, kFault when one does not, kSetting when there is no log of this program's to read
// or the response asked for cannot be had.
int VerifyRip(const Arguments& args);

// The disc IDs a log's text gives (what its AccurateRip response is asked by).
DiscIds LoggedDiscIds(const std::string& log);

struct Verification {
  std::string report;  // its lines: the log's, each track's (then an image's), the log's verdict, the verdict
  bool holds = false;  // every claim holds
};

// The log's text `log` (one of this program's) held against the files in `folder` (empty: the
// current folder) and, when `lookup` has a response, against it.
Verification VerifyLog(const std::string& log, const std::string& folder, const AccurateRipLookup& lookup);
