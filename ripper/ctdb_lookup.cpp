/*
 * Gets the CTDB answer from a named file or from the server and wraps either in a CtdbLookup.
 * LookUpCtdbAsAsked picks the source, and both ways pass the text to ParseCtdbResponse. A bad file
 * comes back as a failure, while a failed fetch becomes a note and a lookup without a response, so
 * the caller can go on.
 */
#include "ripper/ctdb_lookup.h"

#include <cstdlib>

#include "platform/files/output_files.h"
#include "platform/net/http_get.h"
#include "ripper/accuraterip_lookup.h"
#include "ripper/messages.h"

namespace {
constexpr std::size_t kMostAnswerBytes = 1 << 20;
}

std::string CtdbLookupToc(const Album& album) {
  std::string toc;
  // Each start brings its own ':', so the lead-out can follow directly; a data track at 30000
  // gives "-30000:".
  for (const AlbumTrack& track : album.tracks) toc += (track.audio ? "" : "-") + std::to_string(track.start) + ":";
  return toc + std::to_string(album.leadOut);
}

platform::Result<CtdbLookup> ReadCtdbFile(const std::string& path) {
  const std::optional<std::string> text = files::ReadSmallFile(path, kMostAnswerBytes);
  if (!text) return platform::Failure{path + ": cannot read it as a CTDB answer (a file of at most 1 MiB)"};
  platform::Result<CtdbResponse> response = ParseCtdbResponse(*text);
  if (!response.ok()) return platform::Failure{path + ": " + response.error()};
  return CtdbLookup{std::move(response).value(), "file " + path};
}

FetchedCtdb FetchCtdb(const std::string& base, const Album& album) {
  std::string url = base;
  while (!url.empty() && url.back() == '/') url.pop_back();
  url += "/lookup2.php?version=3&ctdb=1&fuzzy=1&toc=" + CtdbLookupToc(album);
  // The messages and the recorded source use this form; only the request takes the full URL.
  const std::string shown = UrlWithoutCredentials(url);
  const std::string source = "fetched from " + shown;
  const platform::Result<net::HttpResponse> got = net::HttpGet(url, kCtdbTimeoutSeconds, kMostAnswerBytes);
  if (!got.ok()) return {{}, "CTDB: cannot fetch " + shown + ": " + got.error() + "; the tracks are not checked"};
  // The response is present but has no entries, which lets a caller tell an unknown disc from one
  // that was not checked.
  if (got->status == 404) return {{CtdbResponse{}, source}, "CTDB: the disc is not in the database"};
  if (got->status != 200)
    return {{}, "CTDB: " + shown + " answered HTTP " + std::to_string(got->status) + "; the tracks are not checked"};
  platform::Result<CtdbResponse> response = ParseCtdbResponse(got->body);
  if (!response.ok()) return {{}, "CTDB: " + shown + ": " + response.error() + "; the tracks are not checked"};
  // Worked out before the return below, which moves the response away.
  std::string note = response->entries.empty() ? "CTDB: the disc is not in the database" : "";
  return {{std::move(response).value(), source}, std::move(note)};
}

std::string CtdbBase() {
  const char* setting = std::getenv(kCtdbUrlSetting);
  return setting != nullptr && *setting != '\0' ? setting : kDefaultCtdbUrl;
}

platform::Result<CtdbLookup> LookUpCtdbAsAsked(const std::string& file, bool fetch, const Album& album) {
  // A named file wins even when fetching is asked for, and then no request is made.
  if (!file.empty()) return ReadCtdbFile(file);
  if (!fetch) return CtdbLookup{};
  FetchedCtdb fetched = FetchCtdb(CtdbBase(), album);
  if (!fetched.note.empty()) Tell(fetched.note);
  return std::move(fetched.lookup);
}
