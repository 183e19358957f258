#include "platform/net/http_get.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>

namespace net {
namespace {

// libcurl, loaded at the first request rather than when the program starts: loading it and the
// TLS, LDAP and Kerberos libraries behind it, and running their set-up, takes some milliseconds
// at every start of sondrift-disc, which fetches nothing unless asked. Once loaded it stays for
// the process's life (its TLS libraries clean up at exit).
struct Curl {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) init = nullptr;
  decltype(&curl_easy_setopt) setopt = nullptr;
  decltype(&curl_easy_perform) perform = nullptr;
  decltype(&curl_easy_getinfo) getinfo = nullptr;
  decltype(&curl_easy_strerror) strerror = nullptr;
  decltype(&curl_easy_cleanup) cleanup = nullptr;
};

template <typename F>
bool Find(void* library, const char* name, F* function) {
  *function = reinterpret_cast<F>(::dlsym(library, name));
  return *function != nullptr;
}

// The library with its global state set up, once for the process; nullptr when it cannot be
// loaded or started.
const Curl* TheCurl() {
  static const std::unique_ptr<const Curl> curl = []() -> std::unique_ptr<const Curl> {
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    auto c = std::make_unique<Curl>();
    const bool found = Find(library, "curl_global_init", &c->globalInit) &&
                       Find(library, "curl_easy_init", &c->init) && Find(library, "curl_easy_setopt", &c->setopt) &&
                       Find(library, "curl_easy_perform", &c->perform) &&
                       Find(library, "curl_easy_getinfo", &c->getinfo) &&
                       Find(library, "curl_easy_strerror", &c->strerror) &&
                       Find(library, "curl_easy_cleanup", &c->cleanup);
    if (!found || c->globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      ::dlclose(library);
      return nullptr;
    }
    return c;
  }();
  return curl.get();
}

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

}  // namespace

platform::Result<HttpResponse> HttpGet(const std::string& url, long timeoutSeconds, std::size_t maxBytes) {
  const Curl* lib = TheCurl();
  if (lib == nullptr) return platform::Failure{"cannot start libcurl"};
  const auto closer = [lib](CURL* c) { lib->cleanup(c); };
  std::unique_ptr<CURL, decltype(closer)> curl(lib->init(), closer);
  if (!curl) return platform::Failure{"cannot start libcurl"};
  Sink sink;
  sink.maxBytes = maxBytes;
  char error[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  lib->setopt(c, CURLOPT_URL, url.c_str());
  lib->setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  lib->setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  lib->setopt(c, CURLOPT_NOSIGNAL, 1L);
  lib->setopt(c, CURLOPT_TIMEOUT, timeoutSeconds);
  lib->setopt(c, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
  lib->setopt(c, CURLOPT_USERAGENT, "sondrift-disc/1.3");
  lib->setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  lib->setopt(c, CURLOPT_WRITEDATA, &sink);
  lib->setopt(c, CURLOPT_ERRORBUFFER, error);
  const CURLcode code = lib->perform(c);
  if (sink.tooLong) return platform::Failure{"the response is longer than " + std::to_string(maxBytes) + " bytes"};
  if (code != CURLE_OK) return platform::Failure{error[0] != '\0' ? error : lib->strerror(code)};
  HttpResponse response;
  lib->getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  if (response.status == 200) response.body = std::move(sink.body);
  return response;
}

}  // namespace net
