/*
 * Accepts TCP connections on the loopback address and never writes to them. One thread polls the
 * wake pipe, the listening socket and every open connection, reading and dropping input and
 * closing a connection only when the peer closes or fails. The destructor writes a byte to the
 * pipe, which makes the thread close every connection and return before the descriptors are
 * closed.
 */
#include "double/silent_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace portal_double {

SilentServer::SilentServer() {
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listen_, 8);
  socklen_t len = sizeof a;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  // On failure both ends become -1, which poll skips.
  if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
  thread_ = std::thread([this] { serve(); });
}

SilentServer::~SilentServer() {
  char c = 0;
  (void)!::write(wake_[1], &c, 1);
  thread_.join();
  for (int fd : {listen_, wake_[0], wake_[1]}) ::close(fd);
}

std::string SilentServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::string SilentServer::tlsUrl() const {
  return "https://127.0.0.1:" + std::to_string(port_);
}

void SilentServer::serve() {
  std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
  while (::poll(fds.data(), fds.size(), -1) >= 0) {
    // Any event on the pipe ends the loop, so the destructor's single byte is enough.
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) fds.push_back({c, POLLIN, 0});
    }
    for (size_t i = 2; i < fds.size();) {
      char buf[4096];
      // recv returning 0 or less means the peer closed or failed; the entry is erased and i is not
      // advanced, because the next connection has moved into its place.
      if (fds[i].revents && ::recv(fds[i].fd, buf, sizeof buf, 0) <= 0) {
        ::close(fds[i].fd);
        fds.erase(fds.begin() + static_cast<long>(i));
        continue;
      }
      ++i;
    }
  }
  for (size_t i = 2; i < fds.size(); ++i) ::close(fds[i].fd);
}

}  // namespace portal_double
