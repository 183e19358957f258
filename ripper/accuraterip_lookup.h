// Where sondrift-disc gets the AccurateRip response for the disc: a file the user names
// (--accuraterip FILE), or on request only (--fetch-accuraterip) the AccurateRip server, whose
// base address is SONDRIFT_ACCURATERIP_URL (default the public server) and which keeps the
// response at base/x/y/z/dBAR-....bin.
#pragma once

#include <string>

#include "platform/result.h"
#include "ripper/accuraterip_response.h"

inline constexpr char kAccurateRipUrlSetting[] = "SONDRIFT_ACCURATERIP_URL";
inline constexpr char kDefaultAccurateRipUrl[] = "http://www.accuraterip.com/accuraterip";
inline constexpr long kAccurateRipTimeoutSeconds = 5;

// `url` without the user and password its authority may carry ("http://u:p@host/x" gives
// "http://host/x"), as it is told and logged.
std::string UrlWithoutCredentials(const std::string& url);

// The response in the file at `path`; fails (so that the rip does not start) for a file that
// cannot be read, is malformed or is of another disc.
platform::Result<AccurateRipLookup> ReadAccurateRipFile(const std::string& path, const DiscIds& ids);

struct FetchedLookup {
  AccurateRipLookup lookup;  // kNotAsked when nothing usable came back
  std::string note;          // one line for the user when the fetch did not give a response
};

// The response fetched from `base` (no trailing slash needed): a 404 is "not in database"; a
// server that cannot be reached, another answer or a malformed response leave the tracks not
// checked, with a note. Never fails the rip.
FetchedLookup FetchAccurateRip(const std::string& base, const DiscIds& ids);

// The base address the setting gives (the default when unset or empty).
std::string AccurateRipBase();

// The response the command line asks for: that of the file `file` when one is named (a file that
// cannot be used fails, so that the rip does not start), else with `fetch` the server's (its
// note told on standard error), else none asked.
platform::Result<AccurateRipLookup> LookUpAsAsked(const std::string& file, bool fetch, const DiscIds& ids);
