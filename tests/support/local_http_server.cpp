/*
 * Answers HTTP requests from a thread of its own, one connection after another, until the
 * destructor shuts the listening socket down. The constructor binds and listens before it starts
 * the thread, so a client may connect as soon as the object exists. The mutex guards the raw
 * answer and the recorded paths, which the test's thread and the serving thread share.
 * RefusingPort uses the same binding step but stops short of listening.
 */
#include "tests/support/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace sondrift_tests {
namespace {

// A TCP socket bound to 127.0.0.1 on a port of the system's choosing; its port.
int BindLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("cannot make a socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port in `address` is still 0 here, which lets the system choose one; getsockname then
  // writes the chosen port back into it.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot bind a socket on 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  return fd;
}

void SendAll(int fd, const std::string& text) {
  for (std::size_t sent = 0; sent < text.size();) {
    // send may take only part of the text, hence the loop; MSG_NOSIGNAL turns a client that has
    // gone into an error return instead of a SIGPIPE that would end the test.
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

LocalHttpServer::LocalHttpServer(std::map<std::string, std::string> bodies) : bodies_(std::move(bodies)) {
  listener_ = BindLoopback(port_);
  if (::listen(listener_, 8) != 0) throw std::runtime_error("cannot listen on 127.0.0.1");
  thread_ = std::thread([this] { Serve(); });
}

LocalHttpServer::~LocalHttpServer() {
  ::shutdown(listener_, SHUT_RDWR);  // ends the accept that waits
  // Serve uses the listener and the members, so it must have returned before the socket is closed
  // and they are destroyed.
  thread_.join();
  ::close(listener_);
}

std::string LocalHttpServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LocalHttpServer::SetRawAnswer(std::string answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  rawAnswer_ = std::move(answer);
}

std::vector<std::string> LocalHttpServer::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void LocalHttpServer::Serve() {
  for (;;) {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    std::string request;
    char buffer[2048];
    // The blank line that ends the headers may arrive split over several reads, so the search
    // covers all that has been gathered; a client that stops sending, or 64 KiB without a blank
    // line, ends the wait too.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    // For "GET /a/b.bin HTTP/1.0" start is 4 and the next space is at 12, which gives the 8
    // characters of the path. Without any space npos + 1 wraps to 0, and the path is empty.
    const std::size_t start = request.find(' ') + 1;
    const std::string path = start == 0 ? "" : request.substr(start, request.find(' ', start) - start);
    std::optional<std::string> raw;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      raw = rawAnswer_;
      if (!raw) requests_.push_back(path);  // a fuzzer's millions of raw answers are not kept
    }
    if (raw) {
      SendAll(client, *raw);
      ::shutdown(client, SHUT_RDWR);
      ::close(client);
      continue;
    }
    // Needs no lock: bodies_ does not change once the thread has started.
    const auto found = bodies_.find(path);
    const std::string body = found == bodies_.end() ? "not here\n" : found->second;
    SendAll(client, std::string(found == bodies_.end() ? "HTTP/1.0 404 Not Found" : "HTTP/1.0 200 OK") +
                        "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    ::close(client);
  }
}

RefusingPort::RefusingPort() { socket_ = BindLoopback(port_); }
RefusingPort::~RefusingPort() { ::close(socket_); }
std::string RefusingPort::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace sondrift_tests
