// One HTTP GET through libcurl, for the few things sondrift-disc looks up on request (an
// AccurateRip response). Nothing here runs unless a caller asks.
#pragma once

#include <cstddef>
#include <string>

#include "platform/result.h"

namespace net {

struct HttpResponse {
  long status = 0;    // the HTTP status code (200, 404, ...)
  std::string body;   // when status is 200
};

// GETs `url` (http or https only; redirects are not followed), waiting at most timeoutSeconds
// for the whole transfer. Fails with a one-line reason when the server cannot be reached, the
// transfer fails or takes too long, or the body is longer than maxBytes.
platform::Result<HttpResponse> HttpGet(const std::string& url, long timeoutSeconds, std::size_t maxBytes);

}  // namespace net
