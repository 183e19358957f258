/*
 * Turns the user's choice of source into an AccurateRipLookup. LookUpAsAsked takes a named file
 * first, then the server if fetching was requested, and otherwise returns a lookup that was not
 * asked. Both sources go through ParseAccurateRipResponse, but a bad file is a failure while a bad
 * fetch becomes a note beside an empty lookup.
 */
#include "ripper/accuraterip_lookup.h"

#include <cstdlib>
#include <optional>

#include "platform/files/output_files.h"
#include "platform/net/http_get.h"
#include "ripper/messages.h"

namespace {

// Bounds both the file read and the body downloaded.
constexpr std::size_t kMostResponseBytes = 1 << 20;

// A view, not a copy: text must outlive the span.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string UrlWithoutCredentials(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t end = url.find_first_of("/?#", authority);
  const std::size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
  if (at == std::string::npos || at < authority) return url;
  return url.substr(0, authority) + url.substr(at + 1);
}

platform::Result<AccurateRipLookup> ReadAccurateRipFile(const std::string& path, const DiscIds& ids) {
  const std::optional<std::string> text = files::ReadSmallFile(path, kMostResponseBytes);
  if (!text) return platform::Failure{path + ": cannot read it as an AccurateRip response (a file of at most 1 MiB)"};
  platform::Result<std::vector<AccurateRipSubmission>> submissions = ParseAccurateRipResponse(Bytes(*text), ids);
  if (!submissions.ok()) return platform::Failure{path + ": " + submissions.error()};
  return AccurateRipLookup{AccurateRipLookup::State::kHave, std::move(submissions).value(), "file " + path};
}

FetchedLookup FetchAccurateRip(const std::string& base, const DiscIds& ids) {
  std::string url = base;
  if (url.empty() || url.back() != '/') url += '/';
  url += AccurateRipServerPath(ids);
  // What is told and logged names the address without its user and password.
  const std::string shown = UrlWithoutCredentials(url);
  const std::string source = "fetched from " + shown;
  // The request needs the full url, credentials included; messages and source use shown.
  const platform::Result<net::HttpResponse> got = net::HttpGet(url, kAccurateRipTimeoutSeconds, kMostResponseBytes);
  if (!got.ok()) return {{}, "AccurateRip: cannot fetch " + shown + ": " + got.error() + "; the tracks are not checked"};
  // A 404 is an answer about the disc, so it keeps its source, whereas the other failures return a
  // default lookup, which counts as not asked.
  if (got->status == 404)
    return {{AccurateRipLookup::State::kNotInDatabase, {}, source}, "AccurateRip: the disc is not in the database"};
  if (got->status != 200)
    return {{}, "AccurateRip: " + shown + " answered HTTP " + std::to_string(got->status) + "; the tracks are not checked"};
  platform::Result<std::vector<AccurateRipSubmission>> submissions = ParseAccurateRipResponse(Bytes(got->body), ids);
  if (!submissions.ok())
    return {{}, "AccurateRip: " + shown + ": " + submissions.error() + "; the tracks are not checked"};
  return {{AccurateRipLookup::State::kHave, std::move(submissions).value(), source}, ""};
}

std::string AccurateRipBase() {
  const char* setting = std::getenv(kAccurateRipUrlSetting);
  return setting != nullptr && *setting != '\0' ? setting : kDefaultAccurateRipUrl;
}

platform::Result<AccurateRipLookup> LookUpAsAsked(const std::string& file, bool fetch, const DiscIds& ids) {
  // A named file wins even when fetch is set, and its failure does not fall back to the server.
  if (!file.empty()) return ReadAccurateRipFile(file, ids);
  if (!fetch) return AccurateRipLookup{};
  FetchedLookup fetched = FetchAccurateRip(AccurateRipBase(), ids);
  if (!fetched.note.empty()) Tell(fetched.note);
  return std::move(fetched.lookup);
}
