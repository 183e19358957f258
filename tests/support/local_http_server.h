// A tiny HTTP server on 127.0.0.1 for tests of programs that fetch: it serves fixed bodies by
// path (404 for any other), or any bytes at all as the whole answer, one request per connection,
// and records the paths asked for. Also a port on which nothing listens, so that a connection to
// it is refused.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sondrift_tests {

class LocalHttpServer {
 public:
  // Serves `bodies` (path, such as "/a/b.bin", to body) on a port of the system's choosing.
  explicit LocalHttpServer(std::map<std::string, std::string> bodies);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // From now on every connection is answered with exactly `answer` (status line and headers
  // included, or not), then closed: what a client makes of whatever a server sends.
  void SetRawAnswer(std::string answer);
  // "http://127.0.0.1:PORT"
  std::string BaseUrl() const;
  // The paths asked for so far, in order, while no raw answer is set.
  std::vector<std::string> Requests();

 private:
  void Serve();
  int listener_ = -1;
  int port_ = 0;
  std::map<std::string, std::string> bodies_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::optional<std::string> rawAnswer_;
  std::thread thread_;
};

// A TCP port on 127.0.0.1 that is bound but never listens: connecting to it is refused for as
// long as the object lives.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  std::string BaseUrl() const;

 private:
  int socket_ = -1;
  int port_ = 0;
};

}  // namespace sondrift_tests
