// Where sondrift-disc gets the CUETools database's answer for the disc: a file the user names
// (--ctdb FILE), or on request only (--fetch-ctdb) the database's server, whose base address is
// SONDRIFT_CTDB_URL (default the public server) and which answers at
// base/lookup2.php?version=3&ctdb=1&fuzzy=1&toc=TOC, TOC the tracks' starts (logical sectors,
// a data track's with '-' before it) and the lead-out, joined by ':'. As for AccurateRip: http or
// https only, no redirects followed, a total timeout.
#pragma once

#include <optional>
#include <string>

#include "platform/result.h"
#include "ripper/album.h"
#include "ripper/ctdb_response.h"

inline constexpr char kCtdbUrlSetting[] = "SONDRIFT_CTDB_URL";
inline constexpr char kDefaultCtdbUrl[] = "http://db.cuetools.net";
inline constexpr long kCtdbTimeoutSeconds = 5;

struct CtdbLookup {
  std::optional<CtdbResponse> response;  // none: not asked, or nothing usable came back
  std::string source;                    // "file PATH" or "fetched from URL"
};

// The TOC the lookup names the disc by: "0:15400:...:leadout".
std::string CtdbLookupToc(const Album& album);

// The answer in the file at `path`; fails (so that the rip does not start) for a file that cannot
// be read or is malformed.
platform::Result<CtdbLookup> ReadCtdbFile(const std::string& path);

struct FetchedCtdb {
  CtdbLookup lookup;
  std::string note;  // one line for the user when the fetch gave no answer; empty otherwise
};

// The answer fetched from `base` for the album: a 404 is an answer without entries (the disc is
// not in the database); a server that cannot be reached, another status or a malformed answer
// leave the tracks not checked, with a note. Never fails the rip.
FetchedCtdb FetchCtdb(const std::string& base, const Album& album);

// The base address the setting gives (the default when unset or empty).
std::string CtdbBase();

// The answer the command line asks for: that of `file` when one is named, else with `fetch` the
// server's (its note told on standard error), else none asked (nothing is fetched).
platform::Result<CtdbLookup> LookUpCtdbAsAsked(const std::string& file, bool fetch, const Album& album);
