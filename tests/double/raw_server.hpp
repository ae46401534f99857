#pragma once
// A server that answers every connection with the given bytes as they
// stand: a status line with a reason phrase of the server's own, a body cut
// off part-way, things the double's HTTP library would not write. It keeps
// the head of each request exactly as it arrived.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace portal_double {

class RawServer {
 public:
  explicit RawServer(std::string answer);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string url() const;  // http://127.0.0.1:PORT
  // The request line and headers of each request, in order of arrival.
  std::vector<std::string> heads() const;

 private:
  void serve(int connection);

  std::string answer_;
  int fd_ = -1;
  int port_ = 0;
  mutable std::mutex mu_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

}  // namespace portal_double
