/*
 * Answers raw TCP connections on the loopback address with fixed bytes. One thread accepts
 * connections one after another: it records each request head, reads the request's body, sends the
 * answer and closes. Only one connection is served at a time, so a second client waits in the
 * backlog until the first is closed. heads_ is shared between that thread and the test under mu_.
 */
#include "double/raw_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <cstdlib>

namespace portal_double {

namespace {

// The value of a header in a request head, any case; empty when absent.
std::string headerOf(const std::string& head, const char* name) {
  size_t at = 0;
  const size_t len = std::char_traits<char>::length(name);
  // A match must start right after a CRLF, so the request line is never taken for a header, and
  // the name must be followed directly by a colon, so Content-Length-X does not match
  // Content-Length. Leading spaces of the value are dropped.
  while ((at = head.find("\r\n", at)) != std::string::npos) {
    at += 2;
    if (strncasecmp(head.c_str() + at, name, len) == 0 && head[at + len] == ':') {
      size_t end = head.find("\r\n", at);
      std::string v = head.substr(at + len + 1, end - at - len - 1);
      v.erase(0, v.find_first_not_of(' '));
      return v;
    }
  }
  return "";
}

}  // namespace

// sin_port is left at zero so the kernel chooses a free port, which getsockname reads back.
RawServer::RawServer(std::string answer) : answer_(std::move(answer)) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd_, 8);
  socklen_t len = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] {
    for (;;) {
      int c = ::accept(fd_, nullptr, nullptr);
      // accept fails once the destructor shuts down the listening socket, which ends the thread.
      if (c < 0) return;
      serve(c);
    }
  });
}

// shutdown wakes the blocked accept, so join can return.
RawServer::~RawServer() {
  ::shutdown(fd_, SHUT_RDWR);
  ::close(fd_);
  thread_.join();
}

std::string RawServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> RawServer::heads() const {
  std::lock_guard lock(mu_);
  return heads_;
}

void RawServer::serve(int c) {
  std::string got;
  char buf[65536];
  auto more = [&] {
    ssize_t n = ::recv(c, buf, sizeof buf, 0);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
    return n > 0;
  };
  size_t end;
  // Reads until the blank line that ends the head; if the peer closes first, nothing is recorded
  // or sent.
  while ((end = got.find("\r\n\r\n")) == std::string::npos) {
    if (!more()) break;
  }
  if (end != std::string::npos) {
    std::string head = got.substr(0, end);
    {
      std::lock_guard lock(mu_);
      heads_.push_back(head);
    }
    // The body is read before answering: closing on unread bytes would
    // reset the connection before the client reads the answer.
    size_t body = end + 4;
    if (std::string length = headerOf(head, "Content-Length"); !length.empty()) {
      // Example: a head ending at offset 200 with Content-Length 50 waits until 254 bytes have
      // arrived in all (200 + 4 + 50).
      size_t want = body + std::strtoull(length.c_str(), nullptr, 10);
      while (got.size() < want && more()) {
      }
    } else if (headerOf(head, "Transfer-Encoding").find("chunked") != std::string::npos) {
      // Waits for the zero-length last chunk; the search starts two bytes before the body, so a
      // body made only of the last chunk, right after the head's final CRLF, still matches.
      while (got.find("\r\n0\r\n\r\n", body > 2 ? body - 2 : 0) == std::string::npos && more()) {
      }
    }
    ::send(c, answer_.data(), answer_.size(), MSG_NOSIGNAL);
  }
  ::shutdown(c, SHUT_RDWR);
  ::close(c);
}

}  // namespace portal_double
