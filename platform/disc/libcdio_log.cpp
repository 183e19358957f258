/*
 * Hands libcdio's log lines to the innermost living capture, or only the errors to standard error
 * while none lives. Each capture saves the shared target pointer and puts its own list there; its
 * destructor restores the saved one. Nested captures must therefore end in the reverse of the
 * order they began.
 */
#include "platform/disc/libcdio_log.h"

// cdio.h first: the other libcdio headers rely on its types.
#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <cstdio>

namespace disc {
namespace {

std::vector<std::string>* g_captured = nullptr;

std::string OneLine(const char* message) {
  std::string s = message ? message : "";
  for (char& c : s)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void RouteLibcdioLog(cdio_log_level_t level, const char* message) {
  if (g_captured) {
    if (level >= CDIO_LOG_INFO) g_captured->push_back(OneLine(message));
    return;
  }
  if (level >= CDIO_LOG_ERROR) std::fprintf(stderr, "sondrift: libcdio: %s\n", OneLine(message).c_str());
}

}  // namespace

LibcdioLogCapture::LibcdioLogCapture() : previous_(g_captured) {
  static const bool installed = (cdio_log_set_handler(RouteLibcdioLog), true);
  (void)installed;
  g_captured = &lines_;
  cdio_loglevel_default = CDIO_LOG_INFO;
}

LibcdioLogCapture::~LibcdioLogCapture() {
  g_captured = previous_;
  if (!g_captured) cdio_loglevel_default = CDIO_LOG_WARN;
}

std::string LibcdioLogCapture::Detail(const std::string& staged, const std::string& original) const {
  std::string said;
  for (const std::string& line : lines_) {
    if (line.empty() || line == "init failed") continue;
    said += (said.empty() ? "" : " ") + line;
  }
  // Searching on from the end of each replacement keeps an original that contains the staged name
  // from being replaced forever. An empty staged name skips the loop.
  for (std::size_t at = 0; !staged.empty() && (at = said.find(staged, at)) != std::string::npos;
       at += original.size())
    said.replace(at, staged.size(), original);
  if (said.size() > 300) said = said.substr(0, 297) + "...";
  return said.empty() ? "" : ": " + said;
}

}  // namespace disc
