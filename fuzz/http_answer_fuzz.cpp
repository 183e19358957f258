// Fuzz target: an arbitrary HTTP answer to sondrift-disc's fetch of an AccurateRip response
// (--fetch-accuraterip): the input is every byte a server on 127.0.0.1 sends back, status line
// and headers included, before it closes the connection. The fetch must end, without waiting
// out its timeout, in a response, "not in database", or a note that leaves the tracks unchecked.
//
// The disc asked for is the mixed-mode one whose real response seeds the corpus (see
// make_record_seeds.py).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "ripper/accuraterip_lookup.h"
#include "tests/support/fuzz_target.h"

namespace {

// Sends the answer it is given to each connection, after the request's headers, then closes it.
class AnswerServer {
 public:
  AnswerServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 || ::listen(listener_, 8) != 0)
      std::abort();
    port_ = ntohs(address.sin_port);
    std::thread([this] { Serve(); }).detach();  // lives as long as the process
  }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/accuraterip"; }
  void SetAnswer(std::string answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(answer);
  }

 private:
  void Serve() {
    for (;;) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string request;
      char buffer[2048];
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      std::string answer;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        answer = answer_;
      }
      for (std::size_t sent = 0; sent < answer.size();) {
        const ssize_t n = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::shutdown(client, SHUT_RDWR);
      ::close(client);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string answer_;
};

// "Heroes of Might and Magic II", the mixed-mode disc of the seeds' response.
const DiscIds kDisc{42, 0x00b15696, 0x110290c9, 0xb6115d2b};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return sondrift_tests::StartFuzzTarget(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static AnswerServer server;
  server.SetAnswer(std::string(reinterpret_cast<const char*>(data), size));
  const FetchedLookup fetched = FetchAccurateRip(server.BaseUrl(), kDisc);
  const bool have = fetched.lookup.state == AccurateRipLookup::State::kHave;
  // A response is had exactly when no note was needed; what is had is of this disc.
  if (have != fetched.note.empty()) std::abort();
  for (const AccurateRipSubmission& submission : fetched.lookup.submissions)
    if (!(submission.ids == kDisc)) std::abort();
  return 0;
}
