/*
 * Runs one blocking GET on a fresh libcurl handle. libcurl passes the body in pieces to Collect,
 * which gathers them in a Sink on HttpGet's stack and refuses the piece that would pass the limit.
 * HttpGet then looks at the Sink's flag first and at libcurl's own result second.
 */
#include "platform/net/http_get.h"

#include <curl/curl.h>

#include <memory>

namespace net {
namespace {

struct CurlCloser {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct Sink {
  std::string body;
  std::size_t maxBytes = 0;
  bool tooLong = false;
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t bytes = size * count;
  // A body of exactly maxBytes is accepted: with a limit of 10 and 8 bytes held, 2 more fit and 3
  // end it.
  if (sink->body.size() + bytes > sink->maxBytes) {
    sink->tooLong = true;
    return 0;  // ends the transfer
  }
  sink->body.append(data, bytes);
  return bytes;
}

// libcurl's global state, set up once for the process.
bool CurlReady() {
  // A failed setup is remembered too, so later calls do not try again.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

}  // namespace

platform::Result<HttpResponse> HttpGet(const std::string& url, long timeoutSeconds, std::size_t maxBytes) {
  if (!CurlReady()) return platform::Failure{"cannot start libcurl"};
  std::unique_ptr<CURL, CurlCloser> curl(curl_easy_init());
  if (!curl) return platform::Failure{"cannot start libcurl"};
  Sink sink;
  sink.maxBytes = maxBytes;
  char error[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, timeoutSeconds);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "sondrift-disc/1.3");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  const CURLcode code = curl_easy_perform(c);
  // Collect's refusal makes curl_easy_perform report a write error, so this test comes first to
  // give the real reason.
  if (sink.tooLong) return platform::Failure{"the response is longer than " + std::to_string(maxBytes) + " bytes"};
  if (code != CURLE_OK) return platform::Failure{error[0] != '\0' ? error : curl_easy_strerror(code)};
  HttpResponse response;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  // Another status, such as 404 or an unfollowed 302, still succeeds, with an empty body.
  if (response.status == 200) response.body = std::move(sink.body);
  return response;
}

}  // namespace net
